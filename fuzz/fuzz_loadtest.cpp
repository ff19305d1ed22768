// Any bytes as a test file: loaded through the real loader and the platform's record files,
// and, when it loads, taken as a test (every question shown and answered), so damaged fields
// are drawn too. The loader must load exactly the whole records of a file it accepts.
#include <cstdint>
#include <cstring>
#include <vector>

#include "errors/errors.h"
#include "fuzz_support.h"
#include "platform/headless.h"
#include "quiz/quiz.h"
#include "shell/shell.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static HeadlessBackend backend;
    PutDriveFile("FUZZ.TST", data, size);
    PutDriveFile(ScoreLogName, nullptr, 0);
    backend.script.assign(8, 27);
    backend.next = 0;
    backend.sounds.clear();
    PowerOn(backend, FuzzDrive().c_str());
    ResetProgramData();
    InstallCritHandler();
    StartUp();
    RunHeadless([] {
        FileAssign(Tests.TestFile, "FUZZ.TST");
        LoadTest();
    });

    const size_t entry = sizeof(TestEntry);
    bool whole = size % entry == 0 && size / entry <= MaxEntries;
    Check(Tests.FileChosen == whole, "a file loads exactly when it is whole records, 50 at most");
    Check(!Tests.TestFile.open, "the test file is closed after loading");
    if (!Tests.FileChosen) return 0;
    Check(size_t(Tests.EntryCount) == size / entry, "every record is loaded");
    for (int k = 1; k <= Tests.EntryCount; k++)
        Check(std::memcmp(&Tests.Entries[k], data + size_t(k - 1) * entry, entry) == 0,
              "records in file order");
    if (Tests.EntryCount == 0) return 0;

    // Take the test: a name, then an answer per question from the file's own bytes.
    Shell.TestLoaded = true;
    Dialog.TestName.Set("FUZZ");
    std::vector<uint16_t> keys = TypeText("A");
    keys.push_back(13);
    for (int k = 0; k < Tests.EntryCount; k++) keys.push_back(uint16_t('1' + data[k] % 4));
    keys.insert(keys.end(), 8, 27);
    backend.script = keys;
    backend.next = 0;
    RunHeadless([] { RunTest(); });
    return 0;
}
