// The teacher's tool's GIFT reader and the word lists fed any bytes: what a GIFT text makes
// passes the tool's own check and its GIFT form makes the same test again; a word list's
// test has four different choices to every question, the right one among them.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "gift.h"
#include "testfile.h"
#include "typography.h"
#include "wordlist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    ktool::TypographyCounts counts;
    ktool::TypographyCounts* plain = data[0] & 1 ? &counts : nullptr;
    ktool::Source source = ktool::ReadGiftSource(bytes);
    std::vector<std::string> problems = source.problems;
    std::vector<TestEntry> entries = ktool::BuildEntries(source.drafts, problems, 0, plain);
    if (problems.empty() && !entries.empty() && entries.size() <= size_t(MaxEntries)) {
        std::string made = ktool::TestFileBytes(entries);
        Check(ktool::CheckTestFile(made).problems.empty(), "a GIFT test passes the check");
        ktool::Source again = ktool::ReadGiftSource(ktool::TestAsGift(entries));
        std::vector<std::string> none;
        Check(ktool::TestFileBytes(ktool::BuildEntries(again.drafts, none)) == made &&
                  none.empty() && again.problems.empty(),
              "GIFT round trip");
    }

    ktool::WordListOptions o;
    o.reverse = data[0] & 2;
    o.strict = data[0] & 4;
    o.seed = data[0] >> 3;
    ktool::WordTest t = ktool::MakeWordTest(bytes, o);
    Check(t.problems.empty() || t.drafts.empty(), "no questions beside a problem");
    for (const auto& d : t.drafts) {
        Check(d.answer >= 1 && d.answer <= 4, "a right choice 1 to 4");
        for (int a = 1; a <= 4; a++)
            for (int b = a + 1; b <= 4; b++)
                Check(d.fields[a].text != d.fields[b].text, "four different choices");
    }
    if (t.drafts.empty()) return 0;
    std::vector<std::string> wordProblems;
    ktool::BuildEntries(t.drafts, wordProblems);
    Check(wordProblems.empty(), "a word list's questions fit their fields");
    return 0;
}
