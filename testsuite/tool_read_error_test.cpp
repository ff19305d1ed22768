// keldrix-tool when a log cannot be read to its end: the read error is named with its log and
// the command fails. /proc/self/mem stands in for a failing disk: a read at its start (the
// unmapped first page) fails with EIO.
#include <gmock/gmock.h>

#include <filesystem>

#include "tool_helpers.h"

using ::testing::HasSubstr;

namespace {
class ReadError : public ToolDir {};
} // namespace

TEST_F(ReadError, OfEitherLogIsNamedAndFailsTheCommand) {
    if (!std::filesystem::exists("/proc/self/mem")) GTEST_SKIP() << "no /proc";
    struct {
        const char* log;
        const char* command;
    } cases[] = {{"PLOXE.SCR", "scores"}, {"PLOXE.ANS", "scores"}, {"PLOXE.ANS", "questions"}};
    for (const auto& c : cases) {
        ASSERT_EQ(Tool({"init", dir.string()}).status, 0);
        std::filesystem::remove(Path(c.log));
        std::filesystem::create_symlink("/proc/self/mem", Path(c.log));
        ToolRun r = Tool({c.command, dir.string()});
        EXPECT_EQ(r.status, 1) << c.log << " " << c.command;
        EXPECT_THAT(r.err, HasSubstr(std::string(c.log) + ": read error: Input/output error"))
            << c.command;
        std::filesystem::remove(Path("PLOXE.SCR"));
        std::filesystem::remove(Path("PLOXE.ANS"));
    }
}
