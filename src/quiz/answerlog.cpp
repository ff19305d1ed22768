// Filling and appending the answers log's record for one test run. The log is written only
// when it exists; its result codes are taken and dropped, so nothing of it ever shows.
#include "platform/pc.h"
#include "quiz/quiz.h"

static void Stamp(AnswerStamp& s) {
    DosDate d = DosGetDate();
    DosTime t = DosGetTime();
    StoreLe16(s.year, d.year);
    s.month = d.month;
    s.day = d.day;
    s.hour = t.hour;
    s.minute = t.minute;
    s.second = t.second;
    s.hundredths = t.hundredths;
}

void BeginAnswers() {
    AnswerRecord& rec = Log.AnswerRec;
    rec = AnswerRecord{};
    rec.questionCount = uint8_t(Tests.EntryCount);
    rec.StudentName.Set(Quiz.StudentName);
    rec.TestName.Set(Dialog.TestName);
    StoreLe32(rec.testSize, Tests.FileSize);
    StoreLe32(rec.testCrc, Tests.FileCrc);
}

void NoteQuestionShown(int16_t recordNo) {
    AnswerRecord& rec = Log.AnswerRec;
    if (rec.shownCount == MaxEntries) return;
    if (rec.shownCount == 0) Stamp(rec.start);
    rec.items[rec.shownCount++].record = uint8_t(recordNo);
    Log.ShownMs = ClockMs();
}

void NoteAnswer(uint8_t key, bool correct) {
    AnswerRecord& rec = Log.AnswerRec;
    if (rec.shownCount == 0) return;
    AnswerItem& item = rec.items[rec.shownCount - 1];
    StoreLe32(item.ms, ClockMs() - Log.ShownMs);
    item.key = key;
    item.right = correct ? 1 : 0;
    Stamp(rec.end);
}

// Appends the record when the log exists; every code is taken and dropped.
static void WriteAnswers(uint8_t status, uint32_t scoreRecordNo) {
    AnswerRecord& rec = Log.AnswerRec;
    if (rec.shownCount == 0) return; // no question shown, or already appended
    rec.status = status;
    StoreLe32(rec.scoreRecordNo, scoreRecordNo);
    SealAnswerRecord(rec);
    FileAssign(Log.AnswerFile, AnswerLogName);
    FileReset(Log.AnswerFile, AnswerRecordSize, FileMode::WriteOnly);
    if (IoResult() == 0) {
        AppendRecord(Log.AnswerFile, &rec, AnswerRecordSize);
        FileClose(Log.AnswerFile);
        IoResult();
    }
    rec = AnswerRecord{};
}

void AppendCompletedAnswers(DosFile& scoreFile) {
    // Just after the write, the position counts the score log's whole records up to and
    // including the new one.
    uint32_t number = FilePosBytes(scoreFile) / uint32_t(sizeof(ScoreRecord));
    if (IoResult() != 0) number = 0;
    WriteAnswers(RunCompleted, number);
}

void AppendAbandonedAnswers() {
    WriteAnswers(RunAbandoned, 0);
}
