// Test files at the bounds of what their readers take: sizes at a whole number of records and
// a byte either side, 0, 1, 50 and 51 records, every length byte at its field's capacity and
// one past it, the answer's digit at its ends; in the program's loader and the tool's check.
#include <cstring>

#include "answers_fixture.h"
#include "errors/errors.h"
#include "files.h"
#include "formats/crc32.h"
#include "harness.h"
#include "quiz/quiz.h"
#include "tool_helpers.h"

namespace {

constexpr size_t Rec = sizeof(TestEntry);

// The records of TestBytes, cut or grown by delta bytes (grown with 'x').
std::string Sized(int records, long delta) {
    std::string b = TestBytes(records);
    if (delta < 0) return b.substr(0, b.size() - size_t(-delta));
    return b + std::string(size_t(delta), 'x');
}

std::string QuestionOf(const TestEntry& e) {
    return std::string(reinterpret_cast<const char*>(e.Question.ch), size_t(e.Question.Length()));
}

class LoaderBounds : public Headless {
  protected:
    // Loads name, every message answered with Esc; the codes shown, in order.
    std::vector<int> LoadShowing(const char* name) {
        static std::vector<int> codes;
        codes.clear();
        pc.onKey = [](size_t) { codes.push_back(Errors.LastError); };
        Script(std::vector<uint16_t>(4, 27));
        FileAssign(Tests.TestFile, name);
        Exec([] { LoadTest(); });
        pc.onKey = nullptr;
        return codes;
    }
};

class ToolCheckBounds : public ToolDir {};

} // namespace

// A whole number of records up to 50 loads, with the size and CRC-32 the answers log records
// for it; a byte more or less than a whole record, or a 51st record, is a read error that
// leaves the table's count as it was.
TEST_F(LoaderBounds, FileSizesAtWholeRecordsAndOneByteEitherSide) {
    struct Case {
        int records;
        long delta; // bytes past (or, negative, short of) the whole records
        bool loads;
    } cases[] = {
        {0, 0, true},   {0, 1, false},   {1, -1, false},  {1, 0, true},
        {1, 1, false},  {49, 0, true},   {50, -1, false}, {50, 0, true},
        {50, 1, false}, {51, -1, false}, {51, 0, false},
    };
    StartUpQuietly();
    for (const Case& c : cases) {
        std::string bytes = Sized(c.records, c.delta);
        SCOPED_TRACE(std::to_string(c.records) + " records " + (c.delta < 0 ? "" : "+") +
                     std::to_string(c.delta) + " bytes (" + std::to_string(bytes.size()) + ")");
        WriteFile("SIZES.TST", bytes);
        Tests.EntryCount = 7;
        Tests.FileSize = 1;
        Tests.FileCrc = 1;
        EXPECT_EQ(LoadShowing("SIZES.TST"), c.loads ? std::vector<int>{} : std::vector<int>{171});
        EXPECT_EQ(Tests.FileChosen, c.loads);
        if (!c.loads) {
            EXPECT_EQ(Tests.EntryCount, 7) << "a failed load sets no count";
            continue;
        }
        EXPECT_EQ(Tests.EntryCount, c.records);
        EXPECT_EQ(Tests.FileSize, bytes.size());
        EXPECT_EQ(Tests.FileCrc, Crc32(0, bytes.data(), bytes.size()));
        if (c.records > 0) {
            EXPECT_EQ(QuestionOf(Tests.Entries[1]), "Question 1");
            EXPECT_EQ(QuestionOf(Tests.Entries[c.records]),
                      "Question " + std::to_string(c.records));
        }
    }
}

// Length bytes are the program's to read as they stand: one past its field's capacity, or
// 255, loads, and the text read from it never runs past its field into the next.
TEST_F(LoaderBounds, LengthBytesPastTheirFieldLoadButReadOnlyTheirField) {
    struct Case {
        size_t at; // the length byte's offset in the record
        uint8_t value;
        int length; // the text's length as read
    } cases[] = {
        {0, 74, 74},   {0, 75, 74}, {0, 255, 74}, {75, 25, 25}, {75, 26, 25},
        {153, 26, 25}, {179, 1, 1}, {179, 2, 1},  {179, 0, 0},
    };
    StartUpQuietly();
    for (const Case& c : cases) {
        SCOPED_TRACE("byte " + std::to_string(c.at) + " = " + std::to_string(c.value));
        std::string bytes = TestBytes(2);
        bytes[Rec + c.at] = char(c.value);
        WriteFile("LENGTHS.TST", bytes);
        EXPECT_EQ(LoadShowing("LENGTHS.TST"), std::vector<int>{});
        ASSERT_EQ(Tests.EntryCount, 2);
        const TestEntry& e = Tests.Entries[2];
        int length = c.at == 0     ? e.Question.Length()
                     : c.at == 179 ? e.Answer.Length()
                                   : e.Choices[(c.at - 75) / 26].Length();
        EXPECT_EQ(length, c.length);
        EXPECT_EQ(QuestionOf(Tests.Entries[1]), "Question 1") << "the record before untouched";
    }
}

// The tool's check: the same sizes, each length byte at its capacity and one past it, the
// answer's digit at both ends of 1 to 4, and the largest file it reads at all.
TEST_F(ToolCheckBounds, SizesLengthBytesAndAnswersAtTheirBounds) {
    auto with = [](size_t at, uint8_t value) {
        std::string b = TestBytes(1);
        b[at] = char(value);
        return b;
    };
    const std::string over = ", more than the ";
    struct Case {
        const char* what;
        std::string bytes;
        std::string says; // how the one line starts; "" for "ok"
    } cases[] = {
        {"0 bytes", "", "the file is empty: no questions"},
        {"1 byte", "x",
         "the file is 1 bytes, not a whole number of 181-byte records: 1 bytes of a partial "
         "record follow record 0"},
        {"180 bytes", Sized(1, -1),
         "the file is 180 bytes, not a whole number of 181-byte records: 180 bytes of a "
         "partial record follow record 0"},
        {"1 record", Sized(1, 0), ""},
        {"1 record + 1 byte", Sized(1, 1),
         "the file is 182 bytes, not a whole number of 181-byte records: 1 bytes of a partial "
         "record follow record 1"},
        {"50 records", Sized(50, 0), ""},
        {"50 records - 1 byte", Sized(50, -1),
         "the file is 9049 bytes, not a whole number of 181-byte records: 180 bytes of a "
         "partial record follow record 49"},
        {"50 records + 1 byte", Sized(50, 1),
         "the file is 9051 bytes, not a whole number of 181-byte records: 1 bytes of a "
         "partial record follow record 50"},
        {"51 records", Sized(51, 0), "51 records; the program holds at most 50"},
        {"question 74", with(0, 74), ""},
        {"question 75", with(0, 75), "record 1: the question's length byte is 75" + over + "74"},
        {"choice 1 at 25", with(75, 25), ""},
        {"choice 1 at 26", with(75, 26), "record 1: choice 1's length byte is 26" + over + "25"},
        {"choice 4 at 25", with(153, 25), ""},
        {"choice 4 at 26", with(153, 26), "record 1: choice 4's length byte is 26" + over + "25"},
        {"answer length 0", with(179, 0), "record 1: the answer is empty; it must be 1 to 4"},
        {"answer length 2", with(179, 2), "record 1: the answer's length byte is 2" + over + "1"},
        {"answer 0", with(180, '0'), "record 1: the answer is \"0\" (code 48); it must be 1 to 4"},
        {"answer 1", with(180, '1'), ""},
        {"answer 4", with(180, '4'), ""},
        {"answer 5", with(180, '5'), "record 1: the answer is \"5\" (code 53); it must be 1 to 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write("BOUND.TST", c.bytes);
        ToolRun r = Tool({"check", Path("BOUND.TST")});
        size_t records = c.bytes.size() / Rec;
        std::string want = c.says.empty() ? "ok, " + std::to_string(records) +
                                                (records == 1 ? " question" : " questions")
                                          : c.says;
        std::string line = r.out.substr(0, r.out.find('\n'));
        EXPECT_TRUE(line.starts_with(Path("BOUND.TST") + ": " + want)) << line;
        EXPECT_EQ(r.out.find('\n') + 1, r.out.size()) << "one line: " << r.out;
        EXPECT_EQ(r.status, c.says.empty() ? 0 : 1);
    }
    // The largest test file the tool reads is read; one byte more is refused unread.
    for (size_t size : {ktool::TestFileLimit.bytes, ktool::TestFileLimit.bytes + 1}) {
        SCOPED_TRACE(size);
        std::string big;
        while (big.size() < size) big += TestBytes(1);
        big.resize(size);
        Write("HUGE.TST", big);
        ToolRun r = Tool({"check", Path("HUGE.TST")});
        bool read = size == ktool::TestFileLimit.bytes;
        EXPECT_EQ(r.out.find("cannot read: it is " + std::to_string(size) + " bytes, more than"),
                  read ? std::string::npos : Path("HUGE.TST").size() + 2)
            << r.out.substr(0, 200);
        EXPECT_EQ(r.status, 1);
    }
}
