// Appending one 62-byte result record to the score log, each failing step reported once.
#include "errors/errors.h"
#include "quiz/quiz.h"

LogData Log;

constexpr uint16_t RecordSize = sizeof(ScoreRecord);

// A failed step after the open: its code, then the close's code.
static void GiveUp(uint16_t code) {
    ReportError(int16_t(code));
    FileClose(Log.ScoreFile);
    ReportError(int16_t(IoResult()));
}

void AppendScore() {
    FileAssign(Log.ScoreFile, ScoreLogName);
    FileReset(Log.ScoreFile, RecordSize, FileMode::ReadWrite);
    if (ReportError(int16_t(IoResult()))) return;
    // The end of the last whole record: a partial tail is written over.
    FileSeek(Log.ScoreFile, FileSizeBytes(Log.ScoreFile) / RecordSize);
    if (uint16_t code = IoResult()) return GiveUp(code);
    FileWrite(Log.ScoreFile, &Log.ScoreRec);
    if (uint16_t code = IoResult()) return GiveUp(code);
    FileClose(Log.ScoreFile);
    ReportError(int16_t(IoResult()));
}
