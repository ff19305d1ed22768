// The cell writer, the two copy routines, boxes, keys, cursor shape and sounds.
#include "harness.h"
#include "platform/machine.h"
#include "screen/screen.h"

using Screen = Headless;

// CellPos is a byte offset into the page: (row - 1) * 160 + (col - 1) * 2, with two bytes a cell
// and 80 cells a row. Column 80 of row 25 gives 3840 + 158 = 3998, the last cell of a 4000-byte
// page.
TEST_F(Screen, GotoCellOffsets) {
    struct {
        int col, row;
        uint16_t pos;
    } cases[] = {{1, 1, 0}, {80, 25, 24 * 160 + 79 * 2}, {14, 25, 24 * 160 + 13 * 2}};
    for (auto c : cases) {
        GotoCell(int16_t(c.col), int16_t(c.row));
        EXPECT_EQ(Video.CellPos, c.pos) << c.col << "," << c.row;
    }
}

TEST_F(Screen, PutCharStoresCellWordAndAdvances) {
    StartUpQuietly();
    // CellAttr keeps the attribute in its high byte, leaving the low byte for the character, so
    // 0x1F00 here is read back by AttrAt as 0x1F.
    Video.CellAttr = 0x1F00;
    GotoCell(5, 5);
    PutChar(65);
    EXPECT_EQ(CharAt(5, 5), 0x41);
    EXPECT_EQ(AttrAt(5, 5), 0x1F);
    // Cell (5,5) is at offset 648; one character moves the position on by 2, to 650.
    EXPECT_EQ(Video.CellPos, 4 * 160 + 5 * 2);
}

TEST_F(Screen, PutTextRunsOnIntoTheNextRow) {
    StartUpQuietly();
    Video.CellAttr = 0x0700;
    // Column 78 of row 3 is offset 474 and leaves room for three characters. After ABC the offset
    // is 480, which is also column 1 of row 4.
    GotoCell(78, 3);
    PutText("ABCDE");
    EXPECT_EQ(TextAt(78, 3, 3), "ABC");
    EXPECT_EQ(TextAt(1, 4, 2), "DE");
}

// Both copy routines give the same page with and without the retrace wait; without it no
// port is read and interrupts are never held off; with it the flag is never left off.
TEST_F(Screen, CopiesAgreeWithAndWithoutSnowCheck) {
    std::vector<uint8_t> pages[2];
    for (int snow = 0; snow < 2; snow++) {
        StartUpQuietly();
        Video.SnowCheck = snow == 1;
        // The checks below compare against these values, so whatever start-up itself did to the
        // counters does not matter.
        unsigned long reads = Pc.statusReads, cli = Pc.interruptsDisabled;
        Video.CellAttr = 0x4F00;
        GotoCell(10, 10);
        PutText("retrace");
        uint16_t save[7];
        GotoCell(10, 10);
        SaveCells(save, 7);
        GotoCell(30, 12);
        RestoreCells(save, 7);
        GotoCell(40, 12);
        // A count of zero must copy nothing; a loop that tested its count only after the first
        // cell would spoil the page and the count of 21 below.
        RestoreCells(save, 0);
        pages[snow] = PageCopy();
        if (snow) {
            EXPECT_GT(Pc.statusReads, reads);
            // Interrupts are held off once for each cell: seven in PutText, seven in SaveCells,
            // seven in RestoreCells and none in the empty copy.
            EXPECT_EQ(Pc.interruptsDisabled - cli, 7u + 7u + 7u);
        } else {
            EXPECT_EQ(Pc.statusReads, reads);
            EXPECT_EQ(Pc.interruptsDisabled, cli);
        }
        EXPECT_TRUE(Pc.interruptsEnabled);
        EXPECT_EQ(TextAt(30, 12, 7), "retrace");
    }
    EXPECT_EQ(pages[0], pages[1]);
}

TEST_F(Screen, TitleBoxCellsAndExactRestore) {
    StartUpQuietly();
    Video.CellAttr = 0x3000;
    // The letter depends on both row and column, so a restore shifted by a cell or a row would not
    // match. Columns 9 to 47 and rows 3 to 10 are exactly the area of the box.
    for (int r = 3; r <= 10; r++) {
        GotoCell(9, int16_t(r));
        for (int c = 0; c < 39; c++) PutChar(uint16_t('a' + (r + c) % 26));
    }
    auto before = PageCopy();
    Video.CellAttr = 0x1200;
    OpenBox(9, 3, 39, 8);
    EXPECT_EQ(Video.CellAttr, Scheme.FrameAttr);
    // Codes 201, 205, 187, 186, 200 and 188 are the double-line frame characters of code page 437.
    EXPECT_EQ(CharAt(9, 3), 201);
    EXPECT_EQ(TextAt(10, 3, 37), std::string(37, char(205)));
    EXPECT_EQ(CharAt(47, 3), 187);
    for (int r = 4; r <= 9; r++) {
        EXPECT_EQ(CharAt(9, r), 186);
        EXPECT_EQ(CharAt(47, r), 186);
        EXPECT_EQ(AttrAt(9, r), Scheme.FrameAttr >> 8);
        EXPECT_EQ(TextAt(10, r, 37), std::string(37, ' '));
        EXPECT_EQ(AttrsAt(10, r, 37), Repeated(37, Scheme.NormalAttr));
    }
    EXPECT_EQ(CharAt(9, 10), 200);
    EXPECT_EQ(TextAt(10, 10, 37), std::string(37, char(205)));
    EXPECT_EQ(CharAt(47, 10), 188);
    // CloseBox puts the cells back but leaves CellAttr at the frame's attribute, so a caller must
    // choose its own before writing on.
    CloseBox(9, 3, 39, 8);
    EXPECT_EQ(PageCopy(), before);
    EXPECT_EQ(Video.CellAttr, Scheme.FrameAttr);
}

TEST_F(Screen, TinyBoxesAndClearRows) {
    StartUpQuietly();
    // Width 2 leaves no inside and, further down, height 2 leaves no middle rows; the corners must
    // still meet.
    OpenBox(1, 5, 2, 3);
    EXPECT_EQ(TextAt(1, 5, 2), "\xC9\xBB");
    EXPECT_EQ(TextAt(1, 6, 2), "\xBA\xBA");
    EXPECT_EQ(TextAt(1, 7, 2), "\xC8\xBC");
    OpenBox(20, 5, 5, 2);
    EXPECT_EQ(TextAt(20, 5, 5), "\xC9\xCD\xCD\xCD\xBB");
    EXPECT_EQ(TextAt(20, 6, 5), "\xC8\xCD\xCD\xCD\xBC");

    Video.CellAttr = 0x2000;
    GotoCell(1, 8);
    for (int i = 0; i < 80 * 8; i++) PutChar('x');
    // Only columns 3 to 76 are blanked, 74 cells a row, so the x's at both edges stay.
    ClearRows(8, 15);
    for (int r = 8; r <= 15; r++) {
        EXPECT_EQ(TextAt(1, r, 2), "xx");
        EXPECT_EQ(TextAt(3, r, 74), std::string(74, ' '));
        EXPECT_EQ(TextAt(77, r, 2), "xx");
    }
    auto page = PageCopy();
    Video.CellAttr = 0x2000;
    // A first row past the last clears nothing, yet CellAttr still becomes NormalAttr.
    ClearRows(5, 4);
    EXPECT_EQ(PageCopy(), page);
    EXPECT_EQ(Video.CellAttr, Scheme.NormalAttr);
}

TEST_F(Screen, GetKeyMapping) {
    struct {
        uint16_t word;
        uint8_t code;
    } cases[] = {
        {Key::Up, 5},  {Key::Left, 19}, {Key::Right, 4}, {Key::Down, 24}, {Key::Del, 127},
        {Key::F1, 0},  {Key::Home, 0},  {Key::End, 0},   {Key::PgUp, 0},  {Key::PgDn, 0},
        {Key::Ins, 0}, {13, 13},        {27, 27},        {8, 8},          {'a', 97},
        {5, 5},        {255, 255},
    };
    // The arrows come back as control codes, so Up and a typed 5 look the same to the caller.
    // Home, End, paging, Ins and F1 all give 0 and cannot be told apart.
    for (auto c : cases) {
        Script({c.word});
        pc.next = 0;
        Pc.keys = KeyBuffer{};
        EXPECT_EQ(GetKey(), c.code) << std::hex << c.word;
    }
}

// A look at the keyboard asks the backend for what was typed meanwhile (on a terminal that
// also shows the page), and says whether a key waits.
struct TypedMeanwhile : HeadlessBackend {
    int looks = 0;
    std::vector<uint16_t> typed;
    // Blocking reads go to the base backend and are not counted. The list is emptied after the
    // push, so a later look does not deliver the same key twice.
    void PollKeys(KeyBuffer& keys, bool block) override {
        if (block) return HeadlessBackend::PollKeys(keys, block);
        looks++;
        for (uint16_t w : typed) keys.Push(w);
        typed.clear();
    }
};

TEST_F(Screen, KeyWaitingLooksAtTheKeyboard) {
    TypedMeanwhile spy;
    PowerOn(spy, root.c_str());
    EXPECT_FALSE(BiosKeyWaiting()) << "nothing typed";
    EXPECT_EQ(spy.looks, 1);
    spy.typed = {'a'};
    EXPECT_TRUE(BiosKeyWaiting());
    EXPECT_EQ(spy.looks, 2);
    EXPECT_EQ(GetKey(), 'a');
    EXPECT_FALSE(BiosKeyWaiting());
}

// The break key ends the program with code 255 after its end procedure, which runs once even
// when another way out follows.
static int EndProcRuns;
static void CountEndProc(EndCause, int) {
    EndProcRuns++;
}
static void ReadOneKey() {
    GetKey();
}

TEST_F(Screen, BreakKeyRunsTheEndProcedureOnce) {
    EndProcRuns = 0;
    SetEndProc(CountEndProc);
    Script({Key::Break});
    EXPECT_EQ(Exec(ReadOneKey).exitCode, 255);
    EXPECT_EQ(EndProcRuns, 1);
    // The second way out finds the end procedure already run, so the count stays at 1.
    RunEndProc(EndCause::TerminalGone, 0);
    EXPECT_EQ(EndProcRuns, 1);
}

TEST_F(Screen, CursorShapeHiddenAndRestored) {
    StartUpQuietly();
    EXPECT_EQ(GetCursorShape(), HiddenCursor);
    SetCursorShape(0x0607);
    EXPECT_EQ(Pc.cursorShape, 0x0607);
}

TEST_F(Screen, BeepAndBuzzToneLogs) {
    Beep();
    using E = SoundEvent;
    EXPECT_EQ(pc.sounds, (std::vector<E>{{E::Tone, 440}, {E::Wait, 125}, {E::Off, 0}}));
    pc.sounds.clear();
    Buzz();
    // Buzz goes straight from 440 to 350 with no Off between; the speaker is silenced once, at the
    // end.
    EXPECT_EQ(pc.sounds,
              (std::vector<E>{
                  {E::Tone, 440}, {E::Wait, 120}, {E::Tone, 350}, {E::Wait, 120}, {E::Off, 0}}));
}
