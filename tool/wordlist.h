// A test made from a word list: one question per pair of word and meaning, the right choice
// the row's meaning, three wrong choices taken from the other rows' meanings.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "testfile.h"
#include "typography.h"

namespace ktool {

struct WordListOptions {
    bool reverse = false; // ask for the word from its meaning
    uint64_t seed = 1;    // another seed, another choice and order of the wrong choices
    std::string ask;      // the question with %s for the word; "" for DefaultAsk
    bool strict = false;  // typographic characters refused rather than made plain
    char separator = 0;   // 0: found from the first row
};

// "What does "%s" mean?", or reversed "Which word means "%s"?".
const char* DefaultAsk(bool reverse);

// Why a question wording cannot be used ("" when it can): it needs %s once, a code page 437
// form, and room beside it in the 74 characters of a question.
std::string AskProblem(const std::string& ask, bool strict);

struct WordTest {
    std::vector<Draft> drafts;         // the questions, in the list's order
    std::vector<std::string> problems; // each with its row; no drafts while there is one
    TypographyCounts plain;            // the characters made plain, each counted once
    size_t pairs = 0;
    bool headerSkipped = false;
};

// The list's pairs (two columns, comma, semicolon or tab between them; a first row of
// headings such as Word,Meaning or French,English skipped) made into questions. The wrong
// choices of a question are never the right one (letter case and spaces aside) nor one
// another, are close to the right one in length and kind (one word or several, a capital, a
// digit, a leading article or "to") as far as the list allows, and every meaning is a wrong
// choice about as often as every other; the right choice stands at each of the positions 1
// to 4 equally often, give or take one. The same list and options give the same test.
WordTest MakeWordTest(std::string_view text, const WordListOptions& options);

// Whether a CSV text has two columns a row, as a word list has.
bool LooksLikeWordList(std::string_view text, char separator);

// A small generator of pseudo-random numbers (splitmix64) that gives the same numbers on
// every machine and library.
class SeededRandom {
  public:
    explicit SeededRandom(uint64_t seed) : state_(seed) {}
    uint64_t Next();
    size_t Below(size_t n); // 0 to n - 1, every value equally likely
    template <class T> void Shuffle(std::vector<T>& v) {
        for (size_t i = v.size(); i > 1; i--) std::swap(v[i - 1], v[Below(i)]);
    }

  private:
    uint64_t state_;
};

} // namespace ktool
