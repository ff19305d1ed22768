// Start-up, the main loop, Exit, the break key, the critical-error vector, the status line.
#include "errors/errors.h"
#include "harness.h"
#include "platform/machine.h"
#include "screen/screen.h"
#include "shell/shell.h"

using Shell_ = Headless;

TEST_F(Shell_, StartUpOnMonochromeAndColour) {
    struct {
        bool colour;
        uint16_t seg;
        bool snow;
        int port3D9Writes;
        ColourScheme scheme;
        uint8_t mode;
        uint16_t cursor;
    } cases[] = {
        {false, 0xB000, false, 0, {0x0F00, 0x7000, 0x1000, 0x0F00, 0x7000, 0x1000}, 7, 0x0B0C},
        {true, 0xB800, true, 1, {0x4F00, 0x0A00, 0x0700, 0x0F00, 0x4F00, 0x0B00}, 3, 0x0607},
    };
    // Monochrome is checked first, then colour. Only colour turns on the snow check and writes
    // port 3D9, once and with value 0.
    for (auto& c : cases) {
        StartUpQuietly(c.colour);
        EXPECT_EQ(Video.VideoSeg, c.seg);
        EXPECT_EQ(Video.SnowCheck, c.snow);
        EXPECT_EQ(Pc.port3D9Writes, c.port3D9Writes);
        EXPECT_EQ(Pc.port3D9Value, 0);
        EXPECT_EQ(Pc.videoMode, c.mode);
        const uint16_t* got = &Scheme.MenuAttr;
        const uint16_t* want = &c.scheme.MenuAttr;
        // The six scheme words are compared in order, so the number in a failure message is the
        // field's place in the scheme, 0 being MenuAttr.
        for (int i = 0; i < 6; i++) EXPECT_EQ(got[i], want[i]) << "scheme word " << i;
        // NormalCursor keeps the shape to give back at exit, while the cursor itself is hidden
        // during the run.
        EXPECT_EQ(Shell.NormalCursor, c.cursor);
        EXPECT_EQ(Pc.cursorShape, HiddenCursor);
    }
}

TEST_F(Shell_, AnyModeButSevenMeansColour) {
    PowerOnMachine(false);
    // Mode 2 is put in after power-on, so StartUp meets a mode that is neither 7 nor 3. It must
    // take the colour branch and switch the machine to mode 3.
    Pc.videoMode = 2;
    InstallCritHandler();
    StartUp();
    EXPECT_EQ(Video.VideoSeg, 0xB800);
    EXPECT_EQ(Pc.videoMode, 3);
    EXPECT_TRUE(Video.SnowCheck);
    EXPECT_EQ(Pc.port3D9Writes, 1);
    EXPECT_EQ(Pc.port3D9Value, 0);
    EXPECT_EQ(Shell.NormalCursor, 0x0607); // the shape text mode 3 gave the cursor
    EXPECT_EQ(Scheme.MenuAttr, 0x4F00);
}

TEST_F(Shell_, StartUpTextsAndValues) {
    StartUpQuietly();
    EXPECT_EQ(Status.StatusText.Length(), 76);
    EXPECT_TRUE(Status.StatusText.Equals(
        "Morvane Editor -- no errors detected.                                       "));
    EXPECT_TRUE(Boxes.BlankLine.Equals(std::string(74, ' ').c_str()));
    EXPECT_TRUE(Shell.CurrentDir.Equals("C:\\"));
    EXPECT_TRUE(Shell.SearchSpec.Equals("C:\\*.TST"));
    EXPECT_FALSE(Shell.TestLoaded);
    EXPECT_TRUE(Status.DateText.Equals("December 22, 2026"));
    // Rows 1 and 25 after the status line; the title box is gone again.
    EXPECT_EQ(TextAt(1, 1, 76), std::string((const char*)Status.StatusText.ch, 76));
    EXPECT_EQ(AttrsAt(1, 1, 76), std::vector<uint8_t>(76, 0x1F));
    EXPECT_EQ(TextAt(14, 25, 6), " 2:05P");
    EXPECT_EQ(TextAt(37, 25, 17), "December 22, 2026");
    // Row 3 held the top edge of the title box, columns 9 to 47; blanks here show that the box was
    // closed.
    EXPECT_EQ(TextAt(9, 3, 39), std::string(39, ' '));
    EXPECT_EQ(Video.CellAttr, Scheme.NormalAttr);
}

// The title box stands for 1500 ms before it closes; keys pressed meanwhile wait.
static std::vector<uint8_t> PageDuringWait;
struct WaitSpy : HeadlessBackend {
    void Delay(uint16_t ms) override {
        // The page is copied before the base Delay runs, because the box is closed once the wait
        // returns and StartUp leaves no trace of it.
        PageDuringWait = PageCopy();
        HeadlessBackend::Delay(ms);
    }
};

TEST_F(Shell_, TitleBoxShownForOneAndAHalfSeconds) {
    WaitSpy spy;
    spy.SetClock(2026, 12, 22, 9, 0);
    spy.script = {'x'};
    PowerOn(spy, root.c_str());
    ResetProgramData();
    InstallCritHandler();
    StartUp();
    // One Wait and nothing else in the log means a single delay and no tone.
    EXPECT_EQ(spy.sounds, (std::vector<SoundEvent>{{SoundEvent::Wait, 1500}}));
    EXPECT_EQ(spy.next, 0u); // no key read
    // CharAt, TextAt and AttrAt read the live page, so the saved copy is put back there before the
    // checks.
    std::copy(PageDuringWait.begin(), PageDuringWait.end(), Pc.page);
    EXPECT_EQ(CharAt(9, 3), 201);
    EXPECT_EQ(CharAt(47, 10), 188);
    EXPECT_EQ(TextAt(12, 4, 34), "KELDRIX                       v1.1");
    EXPECT_EQ(TextAt(42, 4, 4), "v1.1");
    // The credit lines are checked by place and not by wording: they begin at column 12, with a
    // blank before them, and must leave the frame at column 47 untouched.
    for (int row : {5, 8, 9}) {
        EXPECT_NE(TextAt(12, row, 35), std::string(35, ' ')) << row;
        EXPECT_NE(CharAt(12, row), ' ') << "credit line " << row << " begins at column 12";
        EXPECT_EQ(CharAt(11, row), ' ') << row;
        EXPECT_EQ(TextAt(47, row, 1), "\xBA") << "credit line " << row << " fits the box";
        EXPECT_EQ(AttrAt(12, row), 0x0F);
    }
    EXPECT_EQ(TextAt(10, 6, 37), std::string(37, ' '));
    EXPECT_EQ(TextAt(10, 7, 37), std::string(37, ' '));
    EXPECT_EQ(TextAt(1, 1, 10), std::string(10, ' ')); // no status line yet
}

TEST_F(Shell_, ExitAtTheFirstMenu) {
    Script({'e', 13});
    RunResult r = RunProgram();
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_FALSE(r.keysRanOut);
    for (int row = 1; row <= 25; row++) EXPECT_EQ(TextAt(1, row, 80), std::string(80, ' '));
    EXPECT_EQ(Pc.cursorShape, 0x0607);
    // The machine counts the cursor's column and row from 0, while TextAt counts from 1; 0,0 is
    // the top left corner.
    EXPECT_EQ(Pc.cursorCol, 0);
    EXPECT_EQ(Pc.cursorRow, 0);
    EXPECT_EQ(DosGetIntVector(0x24), &StandardCritHandler);
}

TEST_F(Shell_, BreakWhileWaitingEndsWith255WithoutQuitProgram) {
    // The keys after Break would choose Exit and end with code 0, so a break that was missed would
    // show in the exit code.
    Script({Key::Right, Key::Break, 'e', 13});
    RunResult r = RunProgram();
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_EQ(Pc.cursorShape, HiddenCursor);        // not shown again
    EXPECT_EQ(DosGetIntVector(0x24), &CritHandler); // not put back
    EXPECT_EQ(CharAt(1, 2), 201);                   // the menu is still on the page
}

TEST_F(Shell_, CritHandlerSavedInstalledAndPutBack) {
    auto previous = [](CpuRegs& r) { r.ax = 0x1234; };
    DosSetIntVector(0x24, previous);
    InstallCritHandler();
    // The plus turns the lambda into a plain function pointer, the type that the vector holds.
    EXPECT_EQ(Crit.SavedCritVector, +previous);
    EXPECT_EQ(DosGetIntVector(0x24), &CritHandler);
    // The registers hold different values so that a stray change shows. The handler may clear only
    // the low byte of ax, 0xABFF to 0xAB00; in DOS, 0 in AL tells it to ignore the error.
    CpuRegs regs{0xABFF, 1, 2, 3, 4, 0x0002, 6, 7, 8, 9};
    CpuRegs before = regs;
    CritHandler(regs);
    EXPECT_EQ(regs.ax, 0xAB00);
    // With ax set to the expected result, one comparison of the whole struct covers the other
    // registers.
    before.ax = 0xAB00;
    EXPECT_EQ(std::memcmp(&regs, &before, sizeof regs), 0);
    EXPECT_EQ(RaiseCriticalError(0x0A), 0); // ignore
    RestoreCritHandler();
    EXPECT_EQ(DosGetIntVector(0x24), +previous);
}

TEST_F(Shell_, ClockAndDateTexts) {
    StartUpQuietly();
    struct {
        int hour, minute;
        const char* text;
        const char* letter;
    } clocks[] = {{0, 7, " 0:07A", "A"},  {9, 5, " 9:05A", "A"},   {11, 59, "11:59A", "A"},
                  {12, 0, "12:00P", "P"}, {13, 30, " 1:30P", "P"}, {23, 59, "11:59P", "P"}};
    // Hours are padded to two places with a blank. Midnight shows as 0 and not 12, noon is 12 with
    // P, and from 13 on 12 is taken off: 13:30 gives " 1:30P".
    for (auto c : clocks) {
        pc.SetClock(2026, 1, 2, c.hour, c.minute);
        ShowClock();
        EXPECT_EQ(TextAt(14, 25, 6), c.text) << c.hour << ":" << c.minute;
        EXPECT_TRUE(Status.AmPm.Equals(c.letter));
        EXPECT_EQ(Video.CellAttr, 0x1F00);
        EXPECT_EQ(AttrsAt(14, 25, 6), std::vector<uint8_t>(6, 0x1F));
    }
    struct {
        int y, m, d;
        const char* text;
    } dates[] = {{1994, 9, 30, "September 30, 1994"}, {1995, 5, 1, "May 1, 1995"}};
    // FormatDate follows the clock as it stands at the call, and the day has no leading zero or
    // blank.
    for (auto d : dates) {
        pc.SetClock(d.y, d.m, d.d, 10, 0);
        EXPECT_TRUE(FormatDate().Equals(d.text)) << d.text;
    }
}

TEST_F(Shell_, DateStaysTheStartUpDayAfterMidnight) {
    pc.SetClock(2026, 12, 22, 23, 59);
    InstallCritHandler();
    StartUp();
    // One minute more takes the clock from 23:59 to 0:00 of the next day. The clock text follows,
    // but the date shown is the one stored at start-up.
    pc.elapsedMs += 60 * 1000;
    ShowStatusLine();
    EXPECT_EQ(TextAt(14, 25, 6), " 0:00A");
    EXPECT_EQ(TextAt(37, 25, 17), "December 22, 2026");
}
