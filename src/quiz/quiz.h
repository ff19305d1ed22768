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
struct LogData {
    ScoreRecord ScoreRec;
    DosFile ScoreFile;
    AnswerRecord AnswerRec; // the current run's answers; all zero once appended
    DosFile AnswerFile;
    uint32_t ShownMs; // ClockMs when the question being answered was drawn
};
extern LogData Log;
void AppendScore();
// Moves to the end of the last whole record (a partial tail is written over) and writes the
// record there: 0, or the code of the step that failed.
uint16_t AppendRecord(DosFile& f, const void* record, uint16_t recordSize);

// ---- Answers log --------------------------------------------------------------------------
// The test run notes each question as it is drawn and each key as it is read; the record goes
// to the answers log, when that file exists, without a message whatever happens.
void BeginAnswers();
void NoteQuestionShown(int16_t recordNo);
void NoteAnswer(uint8_t key, bool correct); // key 0: Esc
// A completed run's record, numbered after the score record just written to scoreFile (still
// open, so both appends happen under its lock).
void AppendCompletedAnswers(DosFile& scoreFile);
void AppendAbandonedAnswers();
