// The platform's names and record files fed any bytes: the input is split into a name, a
// search pattern and a list of operations on one record file. Parsed names must be stable,
// and the platform never creates a file.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "formats/dosname.h"
#include "fuzz_support.h"
#include "platform/dosfile.h"
#include "platform/headless.h"

// The next zero-terminated piece of the input (at most limit bytes).
static std::string Piece(const uint8_t*& p, const uint8_t* end, size_t limit) {
    std::string s;
    while (p < end && *p != 0 && s.size() < limit) s += char(*p++);
    if (p < end) p++;
    return s;
}

static void CheckName(const std::string& text) {
    char name[DosNameSize];
    if (ParseDosName(text.c_str(), name) != 0) return;
    char again[DosNameSize];
    Check(std::strlen(name) <= 12, "a DOS name fits 8.3");
    Check(ParseDosName(name, again) == 0 && std::strcmp(name, again) == 0,
          "names parse to themselves");
    Check(HostNameToDos(name, again) && std::strcmp(name, again) == 0,
          "a parsed name is a host name");
    char tmpl[DosTemplateSize];
    Check(ParseDosPattern(name, tmpl) == 0 && MatchesTemplate(tmpl, name), "a name matches itself");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static HeadlessBackend backend;
    const uint8_t* p = data;
    const uint8_t* end = data + size;
    std::string name = Piece(p, end, 64);
    std::string pattern = Piece(p, end, 64);
    CheckName(name);

    PowerOn(backend, FuzzDrive().c_str());
    IoResult();
    PutDriveFile("DATA.BIN", data, size < 300 ? size : 300);
    PutDriveFile("data.bin", nullptr, 0);

    uint8_t dta[43];
    DosSetDta(dta);
    for (uint8_t rc = DosFindFirst(pattern.c_str(), 0); rc == 0; rc = DosFindNext()) {
        Check(std::memchr(dta + 30, 0, 13) != nullptr, "found names are terminated");
        CheckName(reinterpret_cast<const char*>(dta + 30));
    }

    // Operations: each byte an opcode and its argument in the next byte.
    DosFile f{};
    FileAssign(f, name.c_str());
    uint8_t record[256] = {};
    while (p + 1 < end) {
        uint8_t op = *p++, arg = *p++;
        switch (op % 8) {
        case 0:
            FileReset(f, uint16_t(arg % 200 + 1), FileMode::ReadOnly);
            break;
        case 1:
            FileReset(f, uint16_t(arg % 200 + 1), FileMode::ReadWrite);
            break;
        case 2:
            FileRead(f, record);
            break;
        case 3:
            std::memset(record, arg, sizeof record);
            FileWrite(f, record);
            break;
        case 4:
            FileSeek(f, arg);
            break;
        case 5:
            FileSizeBytes(f);
            FilePosBytes(f);
            break;
        case 6:
            FileClose(f);
            break;
        default:
            IoResult();
            break;
        }
        Check(f.open == (f.fd >= 0), "an open file has a host file and a closed one none");
    }
    FileClose(f);
    IoResult();
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(FuzzDrive())) files += e.exists();
    Check(files == 2, "the platform creates no file");
    return 0;
}
