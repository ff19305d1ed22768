// Shared by the fuzz targets: the check that ends a run when an invariant breaks, and drive
// C: in one temporary folder per process (in memory where the host has /dev/shm).
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

inline void Check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

// Removes the folder, with everything in it, when the process ends.
inline void RemoveAtExit(const std::string& folder) {
    static std::vector<std::string> folders;
    if (folders.empty())
        std::atexit([] {
            std::error_code ec;
            for (const std::string& f : folders) std::filesystem::remove_all(f, ec);
        });
    folders.push_back(folder);
}

inline const std::string& FuzzDrive() {
    static const std::string dir = [] {
        namespace fs = std::filesystem;
        fs::path base =
            fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::string tmpl = (base / "keldrix-fuzz-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) std::abort();
        RemoveAtExit(tmpl);
        return tmpl;
    }();
    return dir;
}

// A fresh file of the drive with the given bytes.
inline void PutDriveFile(const char* name, const uint8_t* data, size_t size) {
    std::string path = FuzzDrive() + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
}
