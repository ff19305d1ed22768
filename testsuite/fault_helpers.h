// Shared by the fault tests: the program as start-up leaves it, the messages it shows on row 1,
// and the platform's fault settings put back after each test.
#pragma once

#include <string>
#include <vector>

#include "harness.h"
#include "platform/dosfile.h"
#include "platform/hostseam.h"

class ProgramFaults : public Headless {
  protected:
    // The text of each message shown on row 1 while the program waited for a key.
    static inline std::vector<std::string> shown;

    void SetUp() override {
        Headless::SetUp();
        StartUpQuietly();
        shown.clear();
        pc.onKey = [](size_t) {
            std::string row = TextAt(1, 1, 76);
            size_t end = row.find(" - press ESC");
            if (end != std::string::npos) shown.push_back(row.substr(0, end));
        };
    }
    void TearDown() override {
        pc.onKey = nullptr;
        InjectHostFault(HostCall::List, 0, 0);
        SetHostCallHook(nullptr);
        SetLockWaitMs(5000);
        Headless::TearDown();
    }
    // Runs fn with every message answered by Esc; the messages it showed.
    std::vector<std::string> Shown(void (*fn)()) {
        shown.clear();
        Script(std::vector<uint16_t>(8, 27));
        Exec(fn);
        return shown;
    }
    // A host file's bytes, or "<folder>" or "<none>".
    std::string OnDisk(const std::string& name) {
        if (std::filesystem::is_directory(root / name)) return "<folder>";
        if (!std::filesystem::exists(root / name)) return "<none>";
        return ReadFile(name);
    }
};
