// The program's entry, start-up, the endless main loop and the Exit command.
#include <cstring>

#include "errors/errors.h"
#include "quiz/quiz.h"
#include "screen/screen.h"
#include "shell/shell.h"

// Takes the program from its entry through start-up into an endless menu loop, and holds the way
// back out to DOS. ProgramEntry installs the critical handler, runs StartUp once and then calls
// MainMenu again each time it returns. StartUp chooses the video segment and colours from the BIOS
// mode and fills Shell, whose saved cursor shape QuitProgram puts back before it terminates.
ShellData Shell;

// The title box's texts: the title line is 34 characters, "v1.1" in its last four.
static const char* const TitleLine = "KELDRIX                       v1.1";
static const char* const CreditLines[3] = {
    "Vocabulary tests, one key a word.",
    "Written by the KELDRIX developers",
    "Free to use in every classroom.",
};

// AmPm is set after Status is replaced, since the fresh StatusData would overwrite it.
void ResetProgramData() {
    Video = VideoData{};
    Scheme = ColourScheme{};
    Boxes = BoxData{};
    Editor = EditorData{};
    Status = StatusData{};
    Status.AmPm.Set("A");
    Shell = ShellData{};
    Menu = MenuData{};
    Errors = ErrorData{};
    Crit = CritData{};
    Tests = TestData{};
    Dialog = DialogData{};
    Quiz = QuizData{};
    Log = LogData{};
}

void ProgramEntry() {
    InstallCritHandler();
    StartUp();
    for (;;) MainMenu();
}

static void SetScheme(bool mono) {
    if (mono) {
        Scheme = ColourScheme{0x0F00, 0x7000, 0x1000, 0x0F00, 0x7000, 0x1000};
    } else {
        Scheme = ColourScheme{0x4F00, 0x0A00, 0x0700, 0x0F00, 0x4F00, 0x0B00};
    }
}

static void ShowTitleBox() {
    OpenBox(9, 3, 39, 8);
    Video.CellAttr = Scheme.NormalAttr;
    GotoCell(12, 4);
    PutText(TitleLine);
    const int16_t creditRows[3] = {5, 8, 9};
    for (int i = 0; i < 3; i++) {
        GotoCell(12, creditRows[i]);
        PutText(CreditLines[i]);
    }
}

// The current directory as drive letter, colon, backslash and path, cut to 40 characters.
static void ReadCurrentDir() {
    char path[64];
    uint8_t drive = DosCurrentDrive();
    char prefix[4] = {char('A' + drive), ':', '\\', 0};
    Shell.CurrentDir.Set(prefix);
    // If the call fails, CurrentDir stays at the drive's root: drive 2 gives "C:\" alone.
    if (DosCurrentDir(0, path)) Shell.CurrentDir.Append(path);
}

void StartUp() {
    // The mode is read before BiosSetVideoMode, which replaces it. Mode 7 is monochrome text with
    // its page at B000; every other mode is switched to colour text mode 3 at B800.
    uint8_t mode = PeekByte(Far(BiosDataSeg, BiosVideoModeOff));
    Video.SnowCheck = (mode != 7);
    if (mode == 7) {
        Video.VideoSeg = 0xB000;
        BiosSetVideoMode(7);
        SetScheme(true);
    } else {
        Video.VideoSeg = 0xB800;
        BiosSetVideoMode(3);
        SetScheme(false);
        OutPort(0x3D9, 0);
    }
    // Read after the mode is set and before the cursor is hidden, or QuitProgram would restore the
    // wrong shape.
    Shell.NormalCursor = GetCursorShape();
    SetCursorShape(HiddenCursor);
    BiosClearScreen(0x07);
    ShowTitleBox();
    Shell.MenuLeft = 1;
    Shell.MenuTop = 1;
    Status.DateText.Set(FormatDate());
    Status.StatusText.Set("Morvane Editor -- no errors detected.");
    Status.StatusText.Set(PadRight(Status.StatusText, 76));
    Shell.MenuText = BuiltInMenuText;
    ReadCurrentDir();
    // In the root directory CurrentDir already ends in a backslash; add none then.
    Shell.SearchSpec.Set(Shell.CurrentDir);
    // "C:\" gives "C:\*.TST" and "C:\WORK" gives "C:\WORK\*.TST". The index is valid because
    // CurrentDir holds at least the three prefix characters.
    if (Shell.CurrentDir.ch[Shell.CurrentDir.Length() - 1] != '\\') Shell.SearchSpec.Append("\\");
    Shell.SearchSpec.Append("*.TST");
    Shell.TestLoaded = false;
    Boxes.BlankLine.Set(" ");
    Boxes.BlankLine.Set(PadRight(Boxes.BlankLine, 74));
    DelayMs(1500);
    CloseBox(9, 3, 39, 8);
    ShowStatusLine();
}

void QuitProgram() {
    BiosClearScreen(0x07);
    SetCursorShape(Shell.NormalCursor);
    RestoreCritHandler();
    DosTerminate(0);
}
