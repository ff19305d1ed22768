// The teacher's tool's test-file readers fed any bytes: a test file read back and checked, and
// a CSV or Aiken source made into a test. A test the tool makes passes its own check, and its
// CSV and Aiken forms make the same bytes again.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "testfile.h"

static std::string Remake(const ktool::Source& source) {
    std::vector<std::string> problems = source.problems;
    std::vector<TestEntry> entries = ktool::BuildEntries(source.drafts, problems);
    Check(problems.empty(), "a test's own CSV or Aiken form makes it again without problems");
    return ktool::TestFileBytes(entries);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    ktool::TestFileCheck check = ktool::CheckTestFile(bytes);
    size_t whole = bytes.size() / sizeof(TestEntry);
    Check(check.entries.size() == whole, "every whole record is read");
    Check(ktool::TestFileBytes(check.entries) == bytes.substr(0, whole * sizeof(TestEntry)),
          "records read back are the file's bytes");
    ktool::TestAsListing(check.entries);
    ktool::TestAsCsv(check.entries);
    ktool::TestAsAiken(check.entries);

    static const char separators[] = {0, ',', ';', '\t'};
    bool aiken = data[0] & 4 ? true : ktool::GuessFormat(bytes) == ktool::SourceFormat::Aiken;
    ktool::Source source = aiken ? ktool::ReadAikenSource(bytes)
                                 : ktool::ReadCsvSource(bytes, separators[data[0] % 4]);
    std::vector<std::string> problems = source.problems;
    std::vector<TestEntry> entries = ktool::BuildEntries(source.drafts, problems);
    if (!problems.empty() || entries.empty()) return 0;
    std::string made = ktool::TestFileBytes(entries);
    Check(ktool::CheckTestFile(made).problems.empty() || entries.size() > size_t(MaxEntries),
          "a test the tool makes passes its own check");
    Check(Remake(ktool::ReadCsvSource(ktool::TestAsCsv(entries), ',')) == made, "CSV round trip");
    Check(Remake(ktool::ReadAikenSource(ktool::TestAsAiken(entries))) == made, "Aiken round trip");
    return 0;
}
