// The pull-down menu: its screens and its key table.
#include "errors/errors.h"
#include "harness.h"
#include "platform/machine.h"
#include "screen/screen.h"
#include "shell/shell.h"

namespace {

// Each test scripts keys for MainMenu and then reads the page. When the keys run out the menu is
// cut off while waiting for the next one, so the page shows the state that the last key led to.
class Menu_ : public Headless {
  protected:
    void SetUp() override {
        Headless::SetUp();
        StartUpQuietly();
    }
    RunResult RunMenu(std::vector<uint16_t> keys) {
        Script(std::move(keys));
        return Exec([] { MainMenu(); });
    }
};

// The scheme holds an attribute in the high byte of a word, while AttrAt and AttrsAt give the bare
// byte, hence the shift here and in the two helpers below.
uint8_t Hi() {
    return uint8_t(Scheme.MenuHiAttr >> 8);
}
uint8_t Plain() {
    return uint8_t(Scheme.MenuAttr >> 8);
}
uint8_t Bar() {
    return uint8_t(Scheme.MenuBarAttr >> 8);
}

// The title shown highlighted on row 3 (1 to 3), or 0 when none is.
int SelectedTitle() {
    // Columns of the first letters of Open, Test and Exit. One cell stands for the whole word
    // here; the key table checks the rest of the row.
    const int first[] = {4, 10, 16};
    int found = 0;
    for (int t = 0; t < 3; t++)
        if (AttrAt(first[t], 3) == Hi()) found = t + 1;
    return found;
}

// The drop-down hanging from the bar (1 to 3), or 0.
int OpenDropDown() {
    // Code 186 is the double vertical line. Each box is eight columns wide, and its two side edges
    // on row 5 tell it from its neighbours: 3 and 10, 9 and 16, 14 and 21.
    if (CharAt(3, 5) == 186 && CharAt(10, 5) == 186) return 1;
    if (CharAt(9, 5) == 186 && CharAt(16, 5) == 186) return 2;
    if (CharAt(14, 5) == 186 && CharAt(21, 5) == 186) return 3;
    return 0;
}

} // namespace

TEST_F(Menu_, FirstRunFrameAndHighlights) {
    RunResult r = RunMenu({});
    EXPECT_TRUE(r.keysRanOut);
    EXPECT_EQ(TextAt(1, 2, 21), "\xC9" + std::string(19, char(205)) + "\xBB");
    EXPECT_EQ(TextAt(1, 3, 21), "\xBA  Open  Test  Exit \xBA");
    EXPECT_EQ(TextAt(1, 4, 21), "\xC8" + std::string(19, char(205)) + "\xBC");
    // Column by column: the frame at 1, plain at 2 and 3, Open lit at 4 to 7, plain from 8 to 19,
    // then 20 and 21 in the bar's colour, 21 cells in all.
    std::vector<uint8_t> want = {Bar(), Plain(), Plain(), Hi(), Hi(), Hi(), Hi()};
    for (int c = 8; c <= 19; c++) want.push_back(Plain());
    want.push_back(Bar());
    want.push_back(Bar());
    EXPECT_EQ(AttrsAt(1, 3, 21), want);
    EXPECT_EQ(AttrsAt(1, 2, 21), std::vector<uint8_t>(21, Bar()));
    EXPECT_EQ(Pc.cursorShape, HiddenCursor);
    EXPECT_EQ(Menu.MenuEnd, 21);
}

TEST_F(Menu_, KeyTable) {
    struct {
        const char* what;
        std::vector<uint16_t> keys;
        // State after the last key: the lit title and the open box, 0 for none. A row that ends
        // the run expects title 0, because the bar is then drawn without a highlight.
        int title, dropDown;
        bool returned;
    } cases[] = {
        {"Left on Open selects Exit", {Key::Left}, 3, 0, false},
        {"Right on Exit selects Open", {Key::Left, Key::Right}, 1, 0, false},
        {"Right moves on", {Key::Right}, 2, 0, false},
        {"Enter opens", {13}, 1, 1, false},
        {"hot letter, small", {'t'}, 2, 2, false},
        {"hot letter, capital", {'T'}, 2, 2, false},
        {"e opens Exit", {'e'}, 3, 3, false},
        {"keys of no meaning on the bar",
         {Key::Up, Key::Down, '7', 'q', Key::F1, 255},
         1,
         0,
         false},
        {"Enter then Right", {13, Key::Right}, 2, 2, false},
        {"Enter then Left", {13, Key::Left}, 3, 3, false},
        {"Right from the last drop-down", {'e', Key::Right}, 1, 1, false},
        {"Down and Up keep the one item", {13, Key::Down, Key::Up, Key::Down}, 1, 1, false},
        {"Up in the one item", {13, Key::Up}, 1, 1, false},
        {"Up in the Test drop-down", {'t', Key::Up}, 2, 2, false},
        {"Esc in a drop-down", {'t', 27}, 2, 0, false},
        {"Esc then a key on the bar", {'t', 27, Key::Right}, 3, 0, false},
        {"255 in a drop-down", {'t', 255, 'x', '5'}, 2, 2, false},
        {"Esc on the bar ends the run", {Key::Right, 27}, 0, 0, true},
    };
    for (auto& c : cases) {
        // Starts every row from a new screen, so a box left open by the previous row cannot
        // satisfy this one.
        SetUp();
        RunResult r = RunMenu(c.keys);
        EXPECT_EQ(r.returned, c.returned) << c.what;
        EXPECT_EQ(SelectedTitle(), c.title) << c.what;
        EXPECT_EQ(OpenDropDown(), c.dropDown) << c.what;
        if (c.dropDown) {
            // First column inside the box, one right of its left edge. Exit breaks the step of
            // six, with 15 instead of 16.
            int col = c.dropDown == 1 ? 4 : c.dropDown == 2 ? 10 : 15;
            EXPECT_EQ(AttrsAt(col, 5, 6), std::vector<uint8_t>(6, Hi())) << c.what;
            // The drop-down's top edge above its item is the bar's bottom edge.
            EXPECT_EQ(TextAt(col, 4, 6), std::string(6, char(205))) << c.what;
            EXPECT_EQ(AttrsAt(col, 4, 6), std::vector<uint8_t>(6, Bar())) << c.what;
            EXPECT_EQ(TextAt(col - 1, 6, 8), "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xBC") << c.what;
        }
        if (c.title) {
            // Row 3: the selected title's word lit, every other cell of the titles plain.
            std::vector<uint8_t> row(18, Plain());
            // The vector starts at screen column 2 and title t at column 6t - 2, so its index is
            // 6t - 4: Test, title 2, stands at column 10 and index 8.
            for (int i = 0; i < 4; i++) row[size_t(6 * c.title - 4 + i)] = Hi();
            row.push_back(Bar());
            EXPECT_EQ(AttrsAt(2, 3, 19), row) << c.what;
            EXPECT_EQ(TextAt(1, 3, 21), "\xBA  Open  Test  Exit \xBA") << c.what;
        }
    }
}

TEST_F(Menu_, TestDropDownCells) {
    RunMenu({'t'});
    // Code 203 is the double line with a branch downwards, where the sides of the box join the
    // bar's bottom edge.
    EXPECT_EQ(CharAt(9, 4), 203);
    EXPECT_EQ(CharAt(16, 4), 203);
    EXPECT_EQ(TextAt(9, 5, 8), "\xBA  Test\xBA");
    EXPECT_EQ(AttrsAt(10, 5, 6), std::vector<uint8_t>(6, Hi()));
    EXPECT_EQ(AttrAt(9, 5), Bar());
    EXPECT_EQ(TextAt(9, 6, 8), "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xBC");
    EXPECT_EQ(AttrsAt(9, 6, 8), std::vector<uint8_t>(8, Bar()));
}

TEST_F(Menu_, ExitDropDownMovesLeft) {
    RunMenu({'e'});
    // Placed under its title like the others, the box would have its right edge at column 22,
    // beyond the bar. One column to the left, that edge falls on column 21 and meets the frame
    // there, so the joint is 185, not 203.
    EXPECT_EQ(Menu.DropCol, 15);
    EXPECT_EQ(CharAt(14, 4), 203);
    EXPECT_EQ(CharAt(21, 4), 185);
    EXPECT_EQ(TextAt(14, 5, 8), "\xBA  Exit\xBA");
}

TEST_F(Menu_, ClosingADropDownBringsBackItsCells) {
    RunMenu({});
    auto bare = PageCopy();
    // Goes straight from the Open box to the Test box. Column 10 of row 4 was a joint of the first
    // and is now plain top edge of the second; row 5 is compared only up to column 8 because
    // column 9 holds the new box's side.
    RunMenu({13, Key::Right});
    EXPECT_EQ(CharAt(3, 4), 205);
    EXPECT_EQ(CharAt(10, 4), 205);
    EXPECT_EQ(TextAt(3, 5, 6), std::string(6, ' '));
    SetUp();
    RunMenu({'t', 27});
    // Esc leaves the page as the bar loop drew it before the drop-down opened.
    for (int row = 4; row <= 6; row++) {
        for (int col = 1; col <= 30; col++) {
            // A row takes 160 bytes, a character and an attribute for each of 80 cells: column 10
            // of row 5 is at 4 * 160 + 18 = 658. Row 3 is left out because Test is lit there now,
            // where the copy has Open.
            size_t off = size_t((row - 1) * 160 + (col - 1) * 2);
            EXPECT_EQ(Pc.page[off], bare[off]) << col << "," << row;
            EXPECT_EQ(Pc.page[off + 1], bare[off + 1]) << col << "," << row;
        }
    }
}

TEST_F(Menu_, EscOnTheBarShowsItAtRestAndGivesTheCursorBack) {
    // A shape set beforehand, so that getting it back can be told from the menu merely showing
    // some cursor of its own.
    Pc.cursorShape = 0x0607;
    static uint16_t shapeOnTheBar;
    pc.onKey = [](size_t) { shapeOnTheBar = Pc.cursorShape; };
    RunResult r = RunMenu({27});
    EXPECT_TRUE(r.returned);
    EXPECT_EQ(shapeOnTheBar, HiddenCursor);
    EXPECT_EQ(TextAt(1, 3, 21), "\xBA  Open  Test  Exit \xBA");
    EXPECT_EQ(AttrsAt(2, 3, 19), std::vector<uint8_t>(19, Bar()));
    EXPECT_EQ(Pc.cursorShape, 0x0607);
    // The next run draws the bar again with Open selected and redraws the clock.
    pc.elapsedMs += 60 * 60 * 1000;
    RunMenu({});
    EXPECT_EQ(SelectedTitle(), 1);
    EXPECT_EQ(TextAt(14, 25, 6), " 3:05P");
}

// Every key in a drop-down is followed by a fresh status line; keys on the bar are not.
TEST_F(Menu_, DropDownKeysRedrawTheStatusLine) {
    // The index counts script keys from 0, and the callback writes before the key is acted on. Key
    // 1 is the x inside the box, key 3 the Right on the bar.
    pc.onKey = [](size_t i) {
        if (i == 1 || i == 3) {
            GotoCell(1, 1);
            PutText("scribble");
        }
    };
    RunMenu({'o', 'x', 27, Key::Right});
    EXPECT_EQ(TextAt(1, 1, 8), "scribble"); // written before the bar's Right
    // A second run is needed for the box: in the first, the scribble at key 3 covers whatever key
    // 1 left in those cells.
    SetUp();
    pc.onKey = [](size_t i) {
        if (i == 1) {
            GotoCell(1, 1);
            PutText("scribble");
        }
    };
    RunMenu({'o', 'x'});
    EXPECT_EQ(TextAt(1, 1, 8), "Morvane ");
    EXPECT_EQ(OpenDropDown(), 1);
}

TEST_F(Menu_, TestItemWithoutATestReportsAndReturns) {
    // T opens the box and Enter picks its item; Esc is the last key, so the menu must return
    // without asking for another.
    RunResult r = RunMenu({'t', 13, 27});
    EXPECT_TRUE(r.returned);
    EXPECT_EQ(Errors.LastError, 105);
    EXPECT_EQ(OpenDropDown(), 0);
    EXPECT_EQ(CharAt(9, 4), 205);
    EXPECT_EQ(TextAt(1, 1, 37), "Morvane Editor -- no errors detected.");
    // The next run starts on Open again, not on the title used last.
    RunMenu({});
    EXPECT_EQ(SelectedTitle(), 1);
}

TEST_F(Menu_, ExitItemQuitsWithTheBarOnScreen) {
    // Inside the box the letter picks the item, as Enter would. Once the program has ended, every
    // row of the page must be spaces.
    RunResult r = RunMenu({Key::Left, 13, 'E'});
    EXPECT_EQ(r.exitCode, 0);
    for (int row = 1; row <= 25; row++) EXPECT_EQ(TextAt(1, row, 80), std::string(80, ' '));
}

TEST_F(Menu_, OpenItemRunsTheOpenCommand) {
    // The first o opens the box and the second picks its item. The keys then run out inside the
    // dialog, which leaves its heading on the page.
    RunMenu({'o', 'o'});
    EXPECT_EQ(TextAt(5, 11, 25), "Vocabulary files on disk:");
}
