// GIFT, the plain-text question format of learning platforms, for multiple-choice questions
// with one right choice and three wrong ones: "Question {=right ~wrong ~wrong ~wrong}".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "testfile.h"

namespace ktool {

// The questions of a GIFT text. Questions are separated by blank lines; a line starting with
// // is a comment; "::title::" before a question, a format tag ([plain], [moodle], and
// [html] or [markdown] over plain text) and $CATEGORY: lines carry nothing for a test and are
// passed over; \~ \= \# \{ \} \: \\ stand for the character itself and \n for a line break.
// Every question of another type (true/false, short answer, matching, numerical, missing
// word, essay, description), with feedback, weights, or other than one right choice and
// three wrong ones, is a problem with its line.
Source ReadGiftSource(std::string_view text);

// A test as GIFT that ReadGiftSource reads back as the same test: each question with its
// four choices in their order, the right one marked =.
std::string TestAsGift(const std::vector<TestEntry>& entries);

// Whether a text looks like GIFT: a { followed by = or ~ opens the answers of a question.
bool LooksLikeGift(std::string_view text);

} // namespace ktool
