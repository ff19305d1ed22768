// Appending one 62-byte result record to the score log, each failing step reported once.
#include "errors/errors.h"
#include "quiz/quiz.h"

LogData Log;

constexpr uint16_t RecordSize = sizeof(ScoreRecord);

uint16_t AppendRecord(DosFile& f, const void* record, uint16_t recordSize) {
    FileSeek(f, FileSizeBytes(f) / recordSize);
    if (uint16_t code = IoResult()) return code;
    FileWrite(f, record);
    return IoResult();
}

// The log is open for writing, and so locked against other programs, only between the open and
// the close, and nothing else happens meanwhile: the answers log is written after the close,
// and every message of the append is shown after that, so a message that waits for Esc never
// holds another student's result back.
uint16_t StoreScore(uint16_t& closed) {
    closed = 0;
    FileAssign(Log.ScoreFile, ScoreLogName);
    FileReset(Log.ScoreFile, RecordSize, FileMode::WriteOnly);
    uint16_t failed = IoResult();
    uint32_t number = 0;
    if (failed == 0) {
        failed = AppendRecord(Log.ScoreFile, &Log.ScoreRec, RecordSize);
        // Just after the write, the position counts the log's whole records, the new one
        // included.
        if (failed == 0) number = FilePosBytes(Log.ScoreFile) / RecordSize;
        if (IoResult() != 0) number = 0;
        FileClose(Log.ScoreFile);
        closed = IoResult();
    }
    FinishStoredAnswers(failed, number, closed);
    return failed;
}

void AppendScore() {
    uint16_t closed;
    uint16_t failed = StoreScore(closed);
    // A failed open: its code; a failed step: its code, then the close's code; a good append:
    // the close's code alone.
    ReportError(int16_t(failed));
    ReportError(int16_t(closed));
}
