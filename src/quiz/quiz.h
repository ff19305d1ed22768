// The test-file subsystem: the loaded test, the Open command, the test run, the score log
// and the answers log. Their records, the file formats, are in formats/.
#pragma once

#include <cstdint>

#include "common/countedstr.h"
#include "formats/answers.h"
#include "formats/records.h"
#include "platform/dosfile.h"

// ---- Test file and loading ----------------------------------------------------------------
struct TestData {
    TestEntry Entries[MaxEntries + 1]; // 1 to EntryCount meaningful; index 0 unused
    int16_t EntryCount;
    DosFile TestFile;
    bool FileChosen;
    uint32_t FileSize, FileCrc; // the loaded test file's length and CRC-32, for the answers log
};
extern TestData Tests;
void LoadTest();

// ---- Open dialog --------------------------------------------------------------------------
struct DialogData {
    CountedStr<8> TestName;
    CountedStr<12> TestFileName;
};
extern DialogData Dialog;
void OpenCommand();
void OpenDialog();

// ---- Test run and rating ------------------------------------------------------------------
struct QuizData {
    int16_t AskOrder[MaxEntries + 1];
    CountedStr<40> StudentName;
};
extern QuizData Quiz;
void RunTest();
void AskName();
void ShuffleOrder();
// The running percentage as the test window shows it: two decimals, an exact half going up,
// right-aligned in 6 characters. Computed from the integer counts.
CountedStr<6> PercentText(int right, int asked);

// ---- Score log ----------------------------------------------------------------------------
// Where the answers log stands in a run: no run, questions being asked, or rated with the
// result still to be stored.
enum : uint8_t { NoRun = 0, Asking = 1, Rated = 2 };

struct LogData {
    ScoreRecord ScoreRec;
    DosFile ScoreFile;
    AnswerRecord AnswerRec; // the current run's answers
    DosFile AnswerFile;     // open from the run's first question to its end, when the log exists
    bool AnswerTried;       // the log has been looked for in this run
    bool AnswerPlaced;      // the record is in the log, as record AnswerRecNo (from 0)
    uint32_t AnswerRecNo;
    uint8_t RunPhase;
    uint32_t ShownMs; // ClockMs when the question being answered was drawn
};
extern LogData Log;
void AppendScore();
// Opens the score log, appends ScoreRec and closes the log, showing nothing: the code of the
// open or of the append (0 when the record is written), and the close's code in closed. The
// answers log is brought up to date after the close.
uint16_t StoreScore(uint16_t& closed);
// Moves to the end of the last whole record (a partial tail is written over) and writes the
// record there: 0, or the code of the step that failed.
uint16_t AppendRecord(DosFile& f, const void* record, uint16_t recordSize);

// ---- Answers log --------------------------------------------------------------------------
// The test run notes each question as it is drawn and each key as it is read. The record is
// appended when the first question is on the screen and written again in its place after every
// answer and at the run's end, however it ends, when the answers log exists; nothing of it
// ever shows, and nothing of it happens while the score log is open.
void BeginAnswers();
void NoteQuestionShown(int16_t recordNo);
void NoteAnswer(uint8_t key, bool correct); // key 0: Esc
// Every question answered: the grade reached; the result is now to be stored.
void NoteRated(int grade);
// The score log's append ended: failed is StoreScore's code, number the new record's number
// (0 when none was written), closed the close's code.
void FinishStoredAnswers(uint16_t failed, uint32_t number, uint16_t closed);
void FinishAbandonedAnswers();
