// Filling and writing the answers log's record for one test run. The log is written only
// when it exists; its result codes are taken and dropped, so nothing of it ever shows.
//
// The record is appended once, under the answers log's lock, which another program holds only
// for its own append. It is waited for a moment at most where nothing shows the wait (with the
// first question on the screen, and at the run's end), and tried once at each answer, so that
// a program that holds the lock for long delays nobody. The file then stays open, unlocked,
// and the record is written again at its own place after every answer (one small write, before
// the verdict shows) and with the run's ending, after the score log is closed. The log is never
// flushed to the disk by the program: on a slow disk a flush of it would take the time of the
// score log's own flushes, which other students' results wait for.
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

// How long the first try (the question already on the screen, keys typed meanwhile kept) and
// the last try (the run over) wait for the lock, in milliseconds. Other programs hold it for
// one record's write only, but a loaded machine can keep one of them from running for a while.
constexpr uint32_t LockMomentMs = 100;
constexpr uint32_t LockAtEndMs = 250;

// Appends the record when the log is open and its lock free within waitMs.
static void TryAppend(uint32_t waitMs) {
    if (!Log.AnswerFile.open || Log.AnswerPlaced || !FileLockWithin(Log.AnswerFile, waitMs)) return;
    uint32_t at = FileSizeBytes(Log.AnswerFile) / AnswerRecordSize;
    uint16_t code = AppendRecord(Log.AnswerFile, &Log.AnswerRec, AnswerRecordSize);
    FileUnlock(Log.AnswerFile);
    if (code == 0) {
        Log.AnswerPlaced = true;
        Log.AnswerRecNo = at;
    }
}

// The record as it stands, in its place, or appended if it is not in the log yet.
static void WriteAnswers(uint32_t waitMs = 0) {
    SealAnswerRecord(Log.AnswerRec);
    if (!Log.AnswerPlaced) {
        TryAppend(waitMs);
    } else {
        FileSeek(Log.AnswerFile, Log.AnswerRecNo);
        FileWrite(Log.AnswerFile, &Log.AnswerRec);
    }
    IoResult();
}

// Opens the log, once a run, and appends the record when it can.
static void OpenAnswers() {
    if (Log.AnswerTried) return;
    Log.AnswerTried = true;
    FileAssign(Log.AnswerFile, AnswerLogName);
    FileResetShared(Log.AnswerFile, AnswerRecordSize);
    if (IoResult() == 0) WriteAnswers(LockMomentMs);
}

// The run's last write; the log is let go of when the program goes on.
static void FinishAnswers(bool programGoesOn) {
    if (Log.RunPhase == NoRun) return;
    Log.RunPhase = NoRun;
    SetEndProc(nullptr);
    OpenAnswers(); // a program ended before the first question's look for the log
    WriteAnswers(LockAtEndMs);
    if (programGoesOn && Log.AnswerFile.open) {
        FileClose(Log.AnswerFile);
        IoResult();
    }
    Log.AnswerPlaced = false;
}

// The program is ending in the middle of the run. A rated result is stored first unless the
// break key ends it (the break key ends the program at once, with nothing stored).
static void AnswersAtEnd(EndCause cause, int sig) {
    AnswerRecord& rec = Log.AnswerRec;
    rec.ending = cause == EndCause::BreakKey ? EndBreakKey
                 : cause == EndCause::Signal ? EndSignal
                                             : EndTerminalGone;
    rec.signalNo = cause == EndCause::Signal ? uint8_t(sig) : 0;
    Stamp(rec.end);
    if (Log.RunPhase == Rated && cause != EndCause::BreakKey) {
        uint16_t closed;
        StoreScore(closed); // its own end brings the record up to date
        return;
    }
    rec.status = RunEnded;
    rec.endedAt = Log.RunPhase == Rated ? AtRating : AtQuestion;
    FinishAnswers(false);
}

void BeginAnswers() {
    AnswerRecord& rec = Log.AnswerRec;
    rec = AnswerRecord{};
    rec.status = RunInProgress;
    rec.grade = NoGrade;
    rec.questionCount = uint8_t(Tests.EntryCount);
    rec.StudentName.Set(Quiz.StudentName);
    rec.TestName.Set(Dialog.TestName);
    StoreLe32(rec.testSize, Tests.FileSize);
    StoreLe32(rec.testCrc, Tests.FileCrc);
    Log.AnswerPlaced = Log.AnswerTried = false;
    Log.RunPhase = NoRun;
}

void NoteQuestionShown(int16_t recordNo) {
    AnswerRecord& rec = Log.AnswerRec;
    if (rec.shownCount == MaxEntries) return;
    rec.items[rec.shownCount++].record = uint8_t(recordNo);
    if (rec.shownCount == 1) {
        Stamp(rec.start);
        Log.RunPhase = Asking;
        SetEndProc(AnswersAtEnd);
        // A look at the keyboard shows the page, so the question is on the screen before
        // the folder is read for the log.
        BiosKeyWaiting();
        OpenAnswers();
    }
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
    if (key != 0) WriteAnswers();
}

void NoteRated(int grade) {
    if (Log.RunPhase == NoRun) return;
    Log.AnswerRec.grade = uint8_t(grade);
    Log.RunPhase = Rated;
}

void FinishStoredAnswers(uint16_t failed, uint32_t number, uint16_t closed) {
    AnswerRecord& rec = Log.AnswerRec;
    rec.status = failed == 0 ? RunCompleted : RunNotStored;
    StoreLe32(rec.scoreRecordNo, number);
    StoreLe16(rec.storeCode, failed != 0 ? failed : closed);
    if (failed == 0 && Log.AnswerPlaced)
        StoreLe32(rec.logRecords, FileSizeBytes(Log.AnswerFile) / AnswerRecordSize);
    IoResult();
    FinishAnswers(rec.ending == EndNone);
}

void FinishAbandonedAnswers() {
    Log.AnswerRec.status = RunAbandoned;
    FinishAnswers(true);
}
