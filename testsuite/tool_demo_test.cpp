// The demo tests, made by the tool from their CSV sources, load in the program's own loader.
#include <cstring>
#include <fstream>
#include <sstream>

#include "cli.h"
#include "errors/errors.h"
#include "harness.h"
#include "quiz/quiz.h"
#include "testfile.h"

namespace {
class DemoTests : public Headless {
  protected:
    void SetUp() override {
        Headless::SetUp();
        StartUpQuietly();
    }
};
} // namespace

TEST_F(DemoTests, EveryDemoSourceLoadsInTheProgram) {
    int count = 0;
    for (const auto& e : std::filesystem::directory_iterator(KELDRIX_DEMO_SOURCES)) {
        std::string stem = e.path().stem().string();
        for (char& c : stem) c = char(std::toupper(uint8_t(c)));
        std::string name = stem + ".TST";
        std::ostringstream out, err;
        ASSERT_EQ(
            ktool::RunTool({"make", e.path().string(), "-o", (root / name).string()}, out, err), 0)
            << err.str();
        std::ifstream in(root / name, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        auto made = ktool::CheckTestFile(bytes.str());
        EXPECT_TRUE(made.problems.empty()) << name;

        Script(std::vector<uint16_t>(4, 27)); // an Esc for any message, though none may show
        FileAssign(Tests.TestFile, name.c_str());
        Exec([] { LoadTest(); });
        EXPECT_TRUE(Tests.FileChosen) << name << ", last error " << Errors.LastError;
        ASSERT_EQ(Tests.EntryCount, int16_t(made.entries.size())) << name;
        EXPECT_GE(Tests.EntryCount, 3) << name;
        for (int k = 1; k <= Tests.EntryCount; k++)
            EXPECT_EQ(
                std::memcmp(&Tests.Entries[k], &made.entries[size_t(k - 1)], sizeof(TestEntry)), 0)
                << name << " record " << k;
        count++;
    }
    EXPECT_GE(count, 3);
}
