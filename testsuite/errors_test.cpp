// The error reporter: the message line, the Esc wait and what it leaves behind.
#include "errors/errors.h"
#include "harness.h"
#include "platform/machine.h"
#include "screen/screen.h"

namespace {
// Runs ReportError inside the emulated machine with scripted keys, then checks what it leaves on
// row 1, in the key script, in the sound list and in Errors.LastError. Report passes the error
// code in and the result out through static members, because the captureless lambda given to Exec
// cannot reach locals. SetUp empties the sound list after start-up, so a test can compare the
// whole list with one report's tones.
class Reporter : public Headless {
  protected:
    void SetUp() override {
        Headless::SetUp();
        StartUpQuietly();
        pc.sounds.clear();
    }
    static inline int16_t code;
    static inline bool answer;
    RunResult Report(int16_t c, std::vector<uint16_t> keys) {
        code = c;
        Script(std::move(keys));
        return Exec([] { answer = ReportError(code); });
    }
};
} // namespace

TEST_F(Reporter, EveryMessageAndItsPadding) {
    struct {
        int16_t code;
        const char* text;
    } table[] = {
        {2, "File name as typed in not found on disk"},
        {3, "Path not found or drive not ready"},
        {5, "File access denied"},
        {99, "Unexpected EOF"},
        {100, "Write protected disk"},
        {101, "Drive not ready"},
        {102, "Disk error"},
        {103, "DOS critical error"},
        {104, "Cannot assign file name; exiting"},
        {105, "No file opened yet. Use Open/Open first"},
        {108, "Print/Write error -- request cancelled"},
        {153, "Unexpected EOF"},
        {171, "Read error"},
        {174, "Use Open /Open again; type name in correctly"},
        {176, "Maximum entries -- 20 words already;"},
        {177, "Scores reset"},
        {180, "Poor score indicates you should review Learn section"},
        {240, "Write error"},
        {241, "Directory full"},
        {255, "File disappeared"},
        {4, "Error; no message found"},
        {-7, "Error; no message found"},
        {32767, "Error; no message found"},
    };
    for (auto& t : table) {
        SetUp();
        std::string line = std::string(t.text) + " - press ESC";
        // Pads with spaces to the 76 columns the message owns: "Disk error - press ESC" has 22
        // characters, so 54 spaces follow.
        line.resize(76, ' ');
        // Look at row 1 while the message waits for its Esc.
        static std::string seen;
        // Static like seen, so the captureless key hook can fill it. The copy must be taken during
        // the wait, since the Esc brings the status line back over the message.
        static std::vector<uint8_t> seenAttrs;
        pc.onKey = [](size_t) {
            seen = TextAt(1, 1, 80);
            seenAttrs = AttrsAt(1, 1, 76);
        };
        RunResult r = Report(t.code, {27});
        EXPECT_TRUE(r.returned);
        // Codes without a message of their own, such as 4 and -7, still count as errors.
        EXPECT_TRUE(answer);
        EXPECT_EQ(seen.substr(0, 76), line) << t.code;
        EXPECT_EQ(seen.substr(76), "    ") << t.code; // columns 77 to 80 untouched
        EXPECT_EQ(seenAttrs, Repeated(76, Scheme.EmphAttr));
        EXPECT_EQ(Errors.LastError, t.code);
    }
    EXPECT_STREQ(ErrorMessage(99), ErrorMessage(153));
}

TEST_F(Reporter, ZeroChangesNothing) {
    // A nonzero start value shows that code 0 is stored too, not skipped.
    Errors.LastError = 42;
    Video.CellAttr = 0x3300;
    auto page = PageCopy();
    RunResult r = Report(0, {27});
    EXPECT_TRUE(r.returned);
    EXPECT_FALSE(answer);
    EXPECT_EQ(Errors.LastError, 0);
    EXPECT_EQ(PageCopy(), page);
    EXPECT_TRUE(pc.sounds.empty());
    // The scripted Esc is still unread, so code 0 never waits for a key.
    EXPECT_EQ(pc.next, 0u);
    EXPECT_EQ(Video.CellAttr, 0x3300);
}

TEST_F(Reporter, OnlyEscEndsTheWaitAndTheStatusLineComesBack) {
    Video.CellAttr = 0x3300;
    uint16_t cursor = Pc.cursorShape;
    // The masked value is 0x0100, with no character in its low byte; unlike 0x1B00 it does not end
    // the wait.
    RunResult r = Report(2, {13, 'a', Key::Up, Key::Del, 0x011B & 0xFF00, 27, 'z'});
    EXPECT_TRUE(r.returned);
    EXPECT_EQ(pc.next, 6u); // everything up to the Esc was swallowed; 'z' is left
    EXPECT_EQ(TextAt(1, 1, 37), "Morvane Editor -- no errors detected.");
    EXPECT_EQ(AttrAt(1, 1), 0x1F);
    // The cell attribute ends as the scheme's normal one, not the 0x3300 set above, whereas the
    // cursor shape is put back.
    EXPECT_EQ(Video.CellAttr, Scheme.NormalAttr);
    EXPECT_EQ(Pc.cursorShape, cursor);
    EXPECT_EQ(pc.sounds,
              (std::vector<SoundEvent>{
                  {SoundEvent::Tone, 440}, {SoundEvent::Wait, 125}, {SoundEvent::Off, 0}}));
}

// The plain key service: an extended key's scan code 1Bh is an Esc too, and an Esc typed
// ahead ends the wait at once.
TEST_F(Reporter, RawKeysAndTypeAhead) {
    RunResult r = Report(5, {0x1B00});
    EXPECT_TRUE(r.returned);
    SetUp();
    // The script below is empty, so this buffered Esc is what ends the wait.
    Pc.keys.Push(27);
    r = Report(5, {});
    EXPECT_TRUE(r.returned);
}

TEST_F(Reporter, TwoReportsInARow) {
    // The first report takes 'x' and one Esc, the second the other Esc, which makes three keys.
    Script({'x', 27, 27});
    RunResult r = Exec([] {
        ReportError(2);
        ReportError(174);
    });
    EXPECT_TRUE(r.returned);
    EXPECT_EQ(pc.next, 3u);
    EXPECT_EQ(Errors.LastError, 174);
}
