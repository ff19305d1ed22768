// The program's two file formats, byte for byte: the test file's question record and the
// score log's result record, with the limits and the name that go with them.
// Formats room: shared by the program and the tool; it includes nothing of either.
#pragma once

#include "formats/countedstr.h"

// One question of a test file: 181 bytes, no gaps.
struct TestEntry {
    CountedStr<74> Question;
    CountedStr<25> Choices[4]; // choices 1 to 4 at index 0 to 3
    CountedStr<1> Answer;      // "1" to "4"
};
static_assert(sizeof(TestEntry) == 181);

// One result in the score log: 62 bytes, no gaps.
struct ScoreRecord {
    CountedStr<40> StudentName;
    CountedStr<8> TestName;
    CountedStr<4> Kind; // "TST*"
    CountedStr<6> Percent;
};
static_assert(sizeof(ScoreRecord) == 62);

constexpr int MaxEntries = 50;
constexpr const char* ScoreLogName = "PLOXE.SCR";
