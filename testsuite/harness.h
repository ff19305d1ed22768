// Shared scaffolding for the suite: a fresh headless machine on a temporary drive C:, the
// program's globals at their load-time values, and readers for the text page.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/headless.h"

class Headless : public ::testing::Test {
  protected:
    HeadlessBackend pc;
    std::filesystem::path root;

    void SetUp() override;
    void TearDown() override;

    // A fresh machine (colour or monochrome), program data reset, the clock set.
    void PowerOnMachine(bool colour = true);
    // The machine as start-up leaves it (mode, scheme, texts, status line): for tests of
    // single screens and procedures.
    void StartUpQuietly(bool colour = true);

    void Script(std::vector<uint16_t> keys);
    RunResult RunProgram();
    RunResult Exec(void (*fn)());

    void WriteFile(const std::string& name, const std::string& bytes);
    std::string ReadFile(const std::string& name);
};

uint8_t CharAt(int col, int row);
uint8_t AttrAt(int col, int row);
// Characters of row, columns first to last.
std::string TextAt(int col, int row, int count);
// The attributes of a run of cells.
std::vector<uint8_t> AttrsAt(int col, int row, int count);
// count cells' worth of the attribute of an attribute word.
std::vector<uint8_t> Repeated(int count, uint16_t attrWord);
std::vector<uint8_t> PageCopy();

// A record of the test file format built by hand.
std::string EntryBytes(const std::string& question, const std::string choices[4],
                       const std::string& answer);
std::vector<uint16_t> operator+(std::vector<uint16_t> a, const std::vector<uint16_t>& b);
