// The Open command: list the test files page by page, take a test name, load the test.
#include <cstring>

#include "errors/errors.h"
#include "quiz/quiz.h"
#include "screen/screen.h"
#include "shell/shell.h"

DialogData Dialog;

constexpr int PageNames = 50;

void OpenCommand() {
    OpenDialog();
    if (Tests.FileChosen) {
        LoadTest();
        // A failed load leaves no test loaded: the name typed has already replaced the
        // earlier test's, and a result must never be stored under the wrong test name.
        Shell.TestLoaded = Tests.FileChosen;
    }
}

// The 12 characters of the name in the search record, spaces from its ending zero on.
static CountedStr<12> ShownName(const uint8_t* dta) {
    CountedStr<12> name{};
    bool ended = false;
    for (int i = 0; i < 12; i++) {
        if (dta[30 + i] == 0) ended = true;
        name.Append(ended ? uint8_t(' ') : dta[30 + i]);
    }
    return name;
}

static void PauseAndClearList() {
    Video.CellAttr = Scheme.EmphAttr;
    GotoCell(5, 23);
    PutText("Press any key to continue");
    GetKey();
    Video.CellAttr = Scheme.NormalAttr;
    for (int16_t row = 12; row <= 22; row++) {
        GotoCell(5, row);
        for (int i = 0; i < 68; i++) PutChar(' ');
    }
}

static void ListMatches(CountedStr<30>& pattern) {
    uint8_t dta[43] = {};
    char zpattern[31];
    int16_t count = 0;
    GotoCell(5, 13);
    if (pattern.Length() == 0 || pattern.ch[pattern.Length() - 1] == '\\' ||
        pattern.ch[pattern.Length() - 1] == ':')
        pattern.Append("*.*");
    std::memcpy(zpattern, pattern.ch, size_t(pattern.Length()));
    zpattern[pattern.Length()] = 0;
    DosSetDta(dta);
    if (DosFindFirst(zpattern, 0) != 0) {
        GotoCell(8, 16);
        PutText("No entries");
        return;
    }
    do {
        Video.CellAttr = Scheme.NormalAttr;
        PutText(ShownName(dta));
        Video.CellPos = uint16_t(Video.CellPos + 4);
        count++;
        if (count % 5 == 0) GotoCell(5, int16_t(13 + count / 5));
        if (count == PageNames) {
            PauseAndClearList();
            count = 0;
            GotoCell(5, 13);
        }
    } while (DosFindNext() == 0);
}

void OpenDialog() {
    OpenBox(3, 10, 72, 15);
    GotoCell(5, 11);
    Video.CellAttr = Scheme.EmphAttr;
    PutText("Vocabulary files on disk:");
    CountedStr<30> pattern{};
    pattern.Set(Shell.SearchSpec);
    ListMatches(pattern);
    Shell.SearchSpec.Set(pattern);
    GotoCell(6, 23);
    Video.CellAttr = Scheme.NormalAttr;
    PutText("Name of file to open or create:");
    Video.CellAttr = Scheme.EmphAttr;
    Editor.InputChars = CharSet{};
    Editor.InputChars.AddRange('0', '9');
    Editor.InputChars.AddRange('A', 'Z');
    Editor.InputChars.AddRange('a', 'z');
    // The kept name changes only when a name was given: the loaded test's name stays for its
    // record when the field is left with Esc or empty.
    CountedStr<8> typed{};
    typed.Set(EditLine(38, 23, 8, CountedStr<76>{}, true));
    if (typed.Equals(EscText()) || typed.Length() == 0) {
        Tests.FileChosen = false;
        CloseBox(3, 10, 72, 15);
        return;
    }
    Dialog.TestName.Set(typed);
    Dialog.TestFileName.Set(Dialog.TestName);
    Dialog.TestFileName.Append(".TST");
    char zname[13];
    std::memcpy(zname, Dialog.TestFileName.ch, size_t(Dialog.TestFileName.Length()));
    zname[Dialog.TestFileName.Length()] = 0;
    FileAssign(Tests.TestFile, zname);
    if (IoResult() != 0) {
        ReportError(104);
        QuitProgram();
    }
    Tests.FileChosen = true;
    CloseBox(3, 10, 72, 15);
    ShowClock();
}
