// Reading a test file of 181-byte question records into the entry table.
#include "errors/errors.h"
#include "formats/crc32.h"
#include "quiz/quiz.h"
#include "screen/screen.h"

TestData Tests;

constexpr uint16_t EntrySize = sizeof(TestEntry);

// A failed read: "Read error", then the file is closed and the close's code dropped.
static void AbandonRead() {
    ReportError(171);
    FileClose(Tests.TestFile);
    IoResult();
}

void LoadTest() {
    Tests.FileChosen = false;
    // Test files are only ever read, so a read-only one loads too.
    FileReset(Tests.TestFile, EntrySize, FileMode::ReadOnly);
    if (ReportError(int16_t(IoResult()))) {
        if (Errors.LastError == 2) ReportError(174);
        return;
    }
    int16_t count = 0;
    uint32_t crc = 0; // of the bytes as they are read
    while (FilePosBytes(Tests.TestFile) < FileSizeBytes(Tests.TestFile)) {
        // The table holds 50 questions; a longer file is refused whole, never cut short.
        if (count == MaxEntries) {
            AbandonRead();
            return;
        }
        FileRead(Tests.TestFile, &Tests.Entries[count + 1]);
        if (IoResult() != 0) {
            AbandonRead();
            return;
        }
        count++;
        crc = Crc32(crc, &Tests.Entries[count], EntrySize);
    }
    Tests.EntryCount = count;
    Tests.FileSize = uint32_t(count) * EntrySize;
    Tests.FileCrc = crc;
    FileClose(Tests.TestFile);
    ReportError(int16_t(IoResult()));
    Tests.FileChosen = (Errors.LastError == 0);
    ShowClock();
}
