// Which host fault shows which message: the faults a class folder meets, injected where they
// strike, on the score log's append and on a test file's load.
#include <cerrno>
#include <filesystem>

#include "fault_helpers.h"
#include "quiz/quiz.h"
#include "screen/screen.h"

namespace {
// Each host fault is armed on a fresh machine, then one of two routes is run: an append to the
// score log, or an open dialog in which the name of a test is typed. The messages the program
// showed are compared as a list, so a missing or extra message fails as well as a wrong one. A
// second test removes the whole folder and checks both the append and the dialog's empty list.
const char* const NotReady = "Drive not ready";
const char* const NoMessage = "Error; no message found";
const char* const Denied = "File access denied";
const char* const ReadError = "Read error";

using Messages = std::vector<std::string>;

class HostFaultMessages : public ProgramFaults {
  protected:
    // Clears the list first, so that it returns only the messages of this load. Enter takes the
    // typed name, and the four Escapes after it are spare keys for whatever still waits.
    Messages LoadVocab() {
        shown.clear();
        Script(TypeText("vocab") + std::vector<uint16_t>{13, 27, 27, 27, 27});
        Exec([] { OpenCommand(); });
        return shown;
    }
};
} // namespace

TEST_F(HostFaultMessages, EachHostFaultShowsItsMessage) {
    enum Where { AtLog, AtTest };
    struct Case {
        const char* what;
        // The route and the call matter as well as the errno: EIO at the open of the test gives no
        // message found, but EIO at its read gives a read error.
        Where where;
        HostCall call;
        int err;
        Messages messages;
    } cases[] = {
        {"full disk", AtLog, HostCall::Write, ENOSPC, {NotReady}},
        {"quota", AtLog, HostCall::Write, EDQUOT, {NotReady}},
        {"quota at the close", AtLog, HostCall::Flush, EDQUOT, {NotReady}},
        {"file-size limit", AtLog, HostCall::Write, EFBIG, {NotReady}},
        {"read-only file system", AtLog, HostCall::Open, EROFS, {NoMessage}},
        {"I/O error while writing", AtLog, HostCall::Write, EIO, {NoMessage}},
        {"I/O error at the close", AtLog, HostCall::Flush, EIO, {NoMessage}},
        {"I/O error while listing", AtLog, HostCall::List, EIO, {NoMessage}},
        {"share gone: stale handle", AtLog, HostCall::Write, ESTALE, {NoMessage}},
        {"share gone: timed out", AtLog, HostCall::Open, ETIMEDOUT, {NoMessage}},
        {"share gone: host down", AtLog, HostCall::Write, EHOSTDOWN, {NoMessage}},
        {"share gone: not connected", AtLog, HostCall::Open, ENOTCONN, {NoMessage}},
        {"share gone: no device", AtLog, HostCall::Write, ENXIO, {NoMessage}},
        {"lock refused", AtLog, HostCall::Lock, ENOLCK, {Denied}},
        {"no permission", AtLog, HostCall::Open, EACCES, {Denied}},
        {"I/O error while reading", AtTest, HostCall::Read, EIO, {ReadError}},
        {"share gone while reading", AtTest, HostCall::Read, ESTALE, {ReadError}},
        {"I/O error at the open", AtTest, HostCall::Open, EIO, {NoMessage}},
        {"share gone at the open", AtTest, HostCall::Open, ESTALE, {NoMessage}},
        {"no permission to read", AtTest, HostCall::Open, EACCES, {Denied}},
    };
    std::string choices[4] = {"a", "b", "c", "d"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // SetUp makes a new folder, so the files must be written after it, and no row sees those
        // of the row before.
        TearDown();
        SetUp();
        WriteFile(ScoreLogName, "");
        WriteFile("VOCAB.TST", EntryBytes("Question?", choices, "1"));
        InjectHostFault(c.call, c.err);
        Messages messages = c.where == AtLog ? Shown([] { AppendScore(); }) : LoadVocab();
        EXPECT_EQ(messages, c.messages);
    }
}

TEST_F(HostFaultMessages, FolderGoneIsPathNotFound) {
    std::filesystem::remove_all(root);
    EXPECT_EQ(Shown([] { AppendScore(); }), Messages{"Path not found or drive not ready"});
    Script({});
    Exec([] { OpenDialog(); });
    // The count of 10 is the length of the expected text.
    EXPECT_EQ(TextAt(8, 16, 10), "No entries");
}
