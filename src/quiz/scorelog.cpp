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
// the close; every message of the append is shown after the close, so a message that waits for
// Esc never holds another student's result back.
void AppendScore() {
    FileAssign(Log.ScoreFile, ScoreLogName);
    FileReset(Log.ScoreFile, RecordSize, FileMode::WriteOnly);
    if (ReportError(int16_t(IoResult()))) return;
    uint16_t written = AppendRecord(Log.ScoreFile, &Log.ScoreRec, RecordSize);
    // Anything else that must be appended under the score log's lock goes here.
    if (written == 0) AppendCompletedAnswers(Log.ScoreFile);
    FileClose(Log.ScoreFile);
    uint16_t closed = IoResult();
    // A failed step: its code, then the close's code; a good one: the close's code alone.
    ReportError(int16_t(written));
    ReportError(int16_t(closed));
}
