// The line editor: its key table, the first-key rule, the blank marker and the cursor.
#include "harness.h"
#include "platform/machine.h"
#include "screen/screen.h"
#include "shell/shell.h"

namespace {
// Each test scripts keys, runs EditLine against them and checks the text it gives back or the
// cells and cursor it leaves. The character set is narrowed to digits and letters, so a key such
// as '!' or '-' can show a refusal.
class Editor_ : public Headless {
  protected:
    void SetUp() override {
        Headless::SetUp();
        StartUpQuietly();
        Editor.InputChars = CharSet{};
        Editor.InputChars.AddRange('0', '9');
        Editor.InputChars.AddRange('A', 'Z');
        Editor.InputChars.AddRange('a', 'z');
    }
    // The lambda handed to Exec captures nothing, so the arguments and the result travel through
    // these statics.
    static inline int16_t maxLen;
    static inline bool upcase;
    static inline CountedStr<76> defaultText, result;
    std::string Edit(const char* def, int16_t width, std::vector<uint16_t> keys, bool up = false) {
        defaultText = MakeStr<76>(def);
        maxLen = width;
        upcase = up;
        Script(std::move(keys));
        RunResult r = Exec([] { result = EditLine(20, 10, maxLen, defaultText, upcase); });
        // Without this a run that never came back from EditLine would hand over the text of an
        // earlier call.
        if (!r.returned) return "<no return>";
        return std::string(reinterpret_cast<const char*>(result.ch), size_t(result.Length()));
    }
};
} // namespace

TEST_F(Editor_, KeyTable) {
    const uint16_t L = Key::Left, R = Key::Right, BS = 8, DEL = Key::Del, E = 13;
    struct {
        const char* what;
        const char* def;
        // Bounds typed characters but not the marker: ABCDEFGH with maxLen 8 still grows to 15
        // characters.
        int16_t maxLen;
        // Codes 19 and 4 move left and right: on ABC, 19 puts the cursor on C, 8 removes B, the
        // two 4s pass the end, and x is appended, giving ACx.
        std::vector<uint16_t> keys;
        const char* result;
    } cases[] = {
        {"empty, Enter at once", "", 8, {E}, ""},
        {"Esc drops the text", "", 8, {'a', 'b', 27}, "\x1B"},
        {"first typed key replaces the default", "ABC", 8, {'x', E}, "x"},
        {"first key Left keeps the default", "ABC", 8, {L, 'x', E}, "ABxC"},
        {"a full default refuses the first key", "ABCDEFGH", 8, {'x', 'y', E}, "ABCDEFGH"},
        {"after a delete a key goes in", "ABCDEFGH", 8, {'x', BS, 'y', E}, "ABCDEFGy"},
        {"typing stops at maxLen", "", 3, {'a', 'b', 'c', 'd', E}, "abc"},
        {"Right beyond the end, then type", "AB", 8, {R, R, R, 'C', E}, "ABC"},
        {"Backspace beyond the end deletes nothing", "AB", 8, {R, BS, 'C', E}, "ABC"},
        {"Backspace and Left at 1 do nothing", "AB", 8, {L, L, L, BS, 'x', E}, "xAB"},
        {"Del at the end does nothing", "AB", 8, {DEL, 'C', E}, "ABC"},
        {"Del under the cursor", "ABC", 8, {L, L, DEL, E}, "AC"},
        {"Del on the last character", "ABC", 8, {L, DEL, E}, "AB"},
        {"Backspace in the middle", "ABC", 8, {L, BS, E}, "AC"},
        {"characters outside the set are refused", "", 8, {'!', '-', 'a', E}, "a"},
        {"control keys act like the editing keys", "ABC", 8, {19, 8, 4, 4, 'x', E}, "ACx"},
        {"backquote at 1", "ab", 8, {L, L, '`', E}, "___?___ab"},
        {"backquote past the field", "ABCDEFGH", 8, {'`', E}, "ABCDEFGH___?___"},
        {"extended keys do nothing", "AB", 8, {Key::Home, Key::F1, Key::Up, 9, E}, "AB"},
    };
    for (auto& c : cases) {
        // Gives each row a fresh machine and character set, since the framework calls SetUp just
        // once for the whole table.
        SetUp();
        EXPECT_EQ(Edit(c.def, c.maxLen, c.keys), c.result) << c.what;
    }
}

// The variable names count the cursor position, not the length: 66 letters put the cursor at 67,
// and the marker's seven characters make 73. The set is emptied first, so the marker must get in
// without belonging to it.
TEST_F(Editor_, BackquoteBoundAndPosition) {
    std::string long67(66, 'a');
    Editor.InputChars = CharSet{};
    // Position 67 takes the marker; 68 does not.
    EXPECT_EQ(Edit(long67.c_str(), 76, {'`', 13}).size(), 73u);
    SetUp();
    std::string long68(67, 'a');
    EXPECT_EQ(Edit(long68.c_str(), 76, {'`', 13}), long68);
    // The marker leaves the position after itself: the next key goes in behind it.
    SetUp();
    EXPECT_EQ(Edit("ab", 12, {Key::Left, Key::Left, '`', 'Z', 13}), "___?___Zab");
}

TEST_F(Editor_, UpcaseAndFieldDrawing) {
    EXPECT_EQ(Edit("", 8, {'a', 'b', 'c', 13}, true), "ABC");
    SetUp();
    Video.CellAttr = Scheme.EmphAttr;
    GotoCell(20, 10);
    PutText("XXXXXXXXXXXX");
    // With no Enter or Esc the field stays on the page as last drawn: four letters, blanks up to
    // width 8, and the X cells behind it untouched.
    Edit("ABCDE", 8, {Key::Left, Key::Backspace}); // runs out of keys while drawn
    EXPECT_EQ(TextAt(20, 10, 12), "ABCE    XXXX");
    EXPECT_EQ(AttrsAt(20, 10, 8), Repeated(8, Scheme.EmphAttr));
    // Counted from 0: the cursor starts at position 6, Left and Backspace bring it to 4, which is
    // screen column 23, so 22 here.
    EXPECT_EQ(Pc.cursorCol, 20 + 3 - 1);
    EXPECT_EQ(Pc.cursorRow, 9);
    EXPECT_EQ(Pc.cursorShape, Shell.NormalCursor);
}

TEST_F(Editor_, CursorShapeAndPositionComeBack) {
    BiosSetCursorPos(7, 3);
    BiosSetCursorShape(HiddenCursor);
    Video.CellAttr = 0x1200;
    Edit("", 8, {'a', Key::Right, 27});
    EXPECT_EQ(Pc.cursorCol, 7);
    EXPECT_EQ(Pc.cursorRow, 3);
    EXPECT_EQ(Pc.cursorShape, HiddenCursor);
    EXPECT_EQ(Video.CellAttr, 0x1200);
}

// A field whose cursor would stand past column 80 leaves the hardware cursor where it was.
TEST_F(Editor_, CursorBeyondColumn80IsNotApplied) {
    // Calls EditLine directly because Edit is fixed at column 20. From column 75, six letters
    // reach column 80 and the other four run on into row 11, while the cursor belongs at column
    // 85.
    defaultText = MakeStr<76>("ABCDEFGHIJ");
    Script({});
    Exec([] { EditLine(75, 10, 10, defaultText, false); });
    EXPECT_EQ(Pc.cursorCol, 0);
    EXPECT_EQ(TextAt(75, 10, 6), "ABCDEF");
    EXPECT_EQ(TextAt(1, 11, 4), "GHIJ");
}
