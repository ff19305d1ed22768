// The pull-down menu bar with its drop-downs. The tables are rebuilt from the text block at
// every run; a run ends after one command or an Esc on the bar.
#include "quiz/quiz.h"
#include "screen/screen.h"
#include "shell/shell.h"

// Draws the bar, works it by arrows, hot keys and Enter, and runs the chosen command. MainMenu
// moves Menu.MenuSel along the bar and opens a title's drop-down; DropDownLoop moves Menu.ItemSel,
// runs the command on Enter and returns the key it ended with, from which MainMenu goes on.
// Menu.MenuPending lets MainMenu make passes without reading a key. Texts are handled as offsets
// into Shell.MenuText, and entries of MenuBar and DropItems count from 1.
MenuData Menu;

// Lists of counted texts laid end to end, each list ended by a length byte of 0: the bar
// list, then the item lists of titles 1, 2 and 3.
// clang-format off
const uint8_t BuiltInMenuText[] = {
    6, ' ', ' ', 'O', 'p', 'e', 'n', 6, ' ', ' ', 'T', 'e', 's', 't', 6, ' ', ' ', 'E', 'x', 'i', 't', 0,
    6, ' ', ' ', 'O', 'p', 'e', 'n', 0,
    6, ' ', ' ', 'T', 'e', 's', 't', 0,
    6, ' ', ' ', 'E', 'x', 'i', 't', 0,
};
// clang-format on

// The current key of a run: a key code 0 to 255, or NoKey, which no key produces.
constexpr int NoKey = 256;

enum class Mode { Plain, Highlighted };

static int TextLength(uint16_t text) {
    return Shell.MenuText[text];
}
static uint8_t TextChar(uint16_t text, int i) {
    return Shell.MenuText[text + 1 + i];
}
// Steps over the length byte and the characters: in BuiltInMenuText 0 leads to 7, 14 and then 21,
// the 0 that ends the bar list.
static uint16_t NextText(uint16_t text) {
    return uint16_t(text + 1 + TextLength(text));
}

// The result is the byte after the closing 0, where the next list begins: 22 for the bar list of
// BuiltInMenuText.
static uint16_t ListEnd(uint16_t list) {
    while (TextLength(list) != 0) list = NextText(list);
    return uint16_t(list + 1);
}

// The capital serves as the hot key. A text without one gets 0, which no key matches, as only
// letters are compared.
static uint8_t FirstCapital(uint16_t text) {
    for (int i = 0; i < TextLength(text); i++) {
        uint8_t c = TextChar(text, i);
        if (c >= 'A' && c <= 'Z') return c;
    }
    return 0;
}

static int UpperKey(uint8_t c) {
    return (c >= 'a' && c <= 'z') ? c - 32 : c;
}
static bool IsLetter(int key) {
    return key >= 'A' && key <= 'Z';
}

// Leading blanks take the colour the caller has set. In a highlighted title the first other
// character switches to MenuHiAttr, and MenuAttr is left set for whatever is drawn next.
static void DrawTitle(uint16_t text, Mode mode) {
    bool lit = false;
    for (int i = 0; i < TextLength(text); i++) {
        uint8_t c = TextChar(text, i);
        if (mode == Mode::Highlighted && !lit && c != ' ') {
            Video.CellAttr = Scheme.MenuHiAttr;
            lit = true;
        }
        PutChar(c);
    }
    if (mode == Mode::Highlighted) Video.CellAttr = Scheme.MenuAttr;
}

static int16_t BuildMenuBar(int16_t firstColumn) {
    GotoCell(2, 3);
    Video.CellAttr = Scheme.MenuBarAttr;
    int16_t column = firstColumn;
    int16_t count = 0;
    for (uint16_t text = 0; TextLength(text) != 0 && count < 8; text = NextText(text)) {
        count++;
        Menu.MenuBar[count] = BarTitle{FirstCapital(text), column, text, NoList};
        DrawTitle(text, count == 1 ? Mode::Highlighted : Mode::Plain);
        column = int16_t(column + TextLength(text));
    }
    // MenuEnd is the column of the right border: three titles of 6 characters start at 2, 8 and
    // 14, column ends at 20, and MenuEnd is 21.
    Menu.MenuEnd = int16_t(column + 1);
    Video.CellAttr = Scheme.MenuBarAttr;
    PutChar(32);
    return count;
}

static void FrameRow(int16_t row, uint16_t left, uint16_t fill, uint16_t right) {
    GotoCell(Shell.MenuLeft, row);
    PutChar(left);
    for (int c = Shell.MenuLeft + 1; c <= Menu.MenuEnd - 1; c++) PutChar(fill);
    PutChar(right);
}

static void DrawMenuFrame() {
    FrameRow(int16_t(Shell.MenuTop + 1), 201, 205, 187);
    GotoCell(Shell.MenuLeft, int16_t(Shell.MenuTop + 2));
    PutChar(186);
    GotoCell(Menu.MenuEnd, int16_t(Shell.MenuTop + 2));
    PutChar(186);
    FrameRow(int16_t(Shell.MenuTop + 3), 200, 205, 188);
}

// List i belongs to title i, so the lists must lie in the order of the titles; a title past the
// third gets NoList and never opens.
static void AssignDropLists() {
    uint16_t list = ListEnd(0);
    for (int i = 1; i <= Menu.MenuCount; i++) {
        if (i <= 3) {
            Menu.MenuBar[i].Items = list;
            list = ListEnd(list);
        } else {
            Menu.MenuBar[i].Items = NoList;
        }
    }
}

static void OpenMenuBar() {
    Menu.MenuSel = 1;
    Menu.ItemSel = 0;
    Menu.DropCount = 0;
    Menu.MenuCursor = GetCursorShape();
    SetCursorShape(HiddenCursor);
    // BuildMenuBar has to come first: the frame needs its MenuEnd, and AssignDropLists needs
    // MenuCount and overwrites the NoList put in Items.
    Menu.MenuCount = BuildMenuBar(2);
    DrawMenuFrame();
    AssignDropLists();
}

static void DrawItem(uint16_t text, int16_t index, int16_t width, int16_t column, Mode mode) {
    GotoCell(column, int16_t(index + 4));
    Video.CellAttr = mode == Mode::Highlighted ? Scheme.MenuHiAttr : Scheme.MenuAttr;
    for (int i = 0; i < TextLength(text); i++) PutChar(TextChar(text, i));
    for (int i = TextLength(text); i < width; i++) PutChar(32);
    Video.CellAttr = Scheme.MenuAttr;
}

static int16_t FillDropDown(uint16_t list, int16_t column, int16_t width) {
    int16_t k = 0;
    for (uint16_t text = list; TextLength(text) != 0 && k < 8; text = NextText(text)) {
        k++;
        GotoCell(int16_t(column - 1), int16_t(k + 4));
        SaveCells(Menu.DropSave[k], uint16_t(width + 2));
        PutChar(186);
        Menu.DropItems[k] = DropItem{FirstCapital(text), text};
        DrawItem(text, k, width, column, k == 1 ? Mode::Highlighted : Mode::Plain);
        Video.CellAttr = Scheme.MenuBarAttr;
        PutChar(186);
    }
    return k;
}

static int16_t OpenDropDown(int16_t& column, int16_t title) {
    uint16_t list = Menu.MenuBar[title].Items;
    // The first item sets the width of the whole drop-down; DrawItem pads shorter items but does
    // not cut longer ones.
    int16_t width = int16_t(TextLength(list));
    // A drop-down that would pass the bar's right border moves left: width 6 at column 16 with
    // MenuEnd 21 starts at 15. The new value goes back through column, so that closing restores
    // the same cells.
    if (column + width > Menu.MenuEnd) column = int16_t(Menu.MenuEnd - width);
    GotoCell(int16_t(column - 1), 4);
    SaveCells(Menu.DropSave[0], uint16_t(width + 2));
    Video.CellAttr = Scheme.MenuBarAttr;
    PutChar(column - 1 == 1 ? 204 : 203);
    GotoCell(int16_t(column + width), 4);
    PutChar(column + width == Menu.MenuEnd ? 185 : 203);
    Menu.DropCount = FillDropDown(list, column, width);
    GotoCell(int16_t(column - 1), int16_t(Menu.DropCount + 5));
    SaveCells(Menu.DropSave[Menu.DropCount + 1], uint16_t(width + 2));
    PutChar(200);
    for (int i = 0; i < width; i++) PutChar(205);
    PutChar(188);
    Menu.ItemSel = 1;
    return width;
}

static void CloseDropDown(int16_t column, int16_t width) {
    // DropCount 0 means that no drop-down is open, so a second call restores nothing.
    if (Menu.DropCount != 0) {
        for (int16_t i = 0; i <= Menu.DropCount + 1; i++) {
            GotoCell(int16_t(column - 1), int16_t(i + 4));
            RestoreCells(Menu.DropSave[i], uint16_t(width + 2));
        }
    }
    Menu.DropCount = 0;
}

static void CloseMenuBar() {
    Video.CellAttr = Scheme.MenuBarAttr;
    GotoCell(2, 3);
    for (int c = 2; c <= Menu.MenuEnd - 1; c++) PutChar(32);
    for (int i = 1; i <= Menu.MenuCount; i++) {
        GotoCell(Menu.MenuBar[i].Column, 3);
        for (int k = 0; k < TextLength(Menu.MenuBar[i].Text); k++)
            PutChar(TextChar(Menu.MenuBar[i].Text, k));
    }
    SetCursorShape(Menu.MenuCursor);
}

static void RunCommand(int16_t title, int16_t item) {
    if (item != 1) return;
    switch (title) {
    case 1:
        OpenCommand();
        break;
    case 2:
        RunTest();
        break;
    case 3:
        QuitProgram();
    default:
        break;
    }
}

// Works the open drop-down until a key leaves it; returns that key.
static int DropDownLoop(int16_t width) {
    int key;
    do {
        key = UpperKey(GetKey());
        // The old item loses its highlight before ItemSel moves; the item selected afterwards gets
        // it below.
        DrawItem(Menu.DropItems[Menu.ItemSel].Text, Menu.ItemSel, width, Menu.DropCol, Mode::Plain);
        if (key == KeyDown) {
            Menu.ItemSel++;
        } else if (key == KeyUp) {
            Menu.ItemSel--;
        } else if (key == KeyLeft || key == KeyRight) {
            Menu.MenuPending = 3;
            CloseDropDown(Menu.DropCol, width);
        } else if (key == KeyEsc) {
            CloseDropDown(Menu.DropCol, width);
            Menu.ItemSel = 0;
            Menu.MenuPending = 0;
            // NoKey in place of Esc keeps MainMenu running, so Esc here closes the drop-down
            // alone.
            key = NoKey;
        } else if (IsLetter(key)) {
            for (int16_t i = 1; i <= Menu.DropCount; i++) {
                if (Menu.DropItems[i].HotKey == key) {
                    key = KeyEnter;
                    Menu.ItemSel = i;
                    break;
                }
            }
        }
        // Left, Right and Esc have already restored the screen, so an item drawn now would be left
        // standing there.
        if (key != KeyLeft && key != KeyRight && key != NoKey) {
            if (Menu.ItemSel > Menu.DropCount)
                Menu.ItemSel = 1;
            else if (Menu.ItemSel == 0)
                Menu.ItemSel = Menu.DropCount;
            DrawItem(Menu.DropItems[Menu.ItemSel].Text, Menu.ItemSel, width, Menu.DropCol,
                     Mode::Highlighted);
        }
        // The drop-down is still on the screen while the command runs, so a command must put back
        // the cells it covers before MainMenu closes the drop-down.
        if (key == KeyEnter) RunCommand(Menu.MenuSel, Menu.ItemSel);
        ShowStatusLine();
    } while (key != KeyLeft && key != KeyRight && key != KeyEnter && key != NoKey);
    return key;
}

void MainMenu() {
    ShowClock();
    OpenMenuBar();
    Menu.MenuPending = 0;
    int key = NoKey;
    int16_t width = 0;
    for (;;) {
        BarTitle& t = Menu.MenuBar[Menu.MenuSel];
        GotoCell(t.Column, 3);
        // The drop-down starts under the title's first character that is not a blank: column 2
        // with two leading blanks gives 4.
        Menu.DropCol = t.Column;
        Video.CellAttr = Scheme.MenuAttr;
        for (int i = 0; i < TextLength(t.Text) && TextChar(t.Text, i) == ' '; i++) {
            PutChar(32);
            Menu.DropCol++;
        }
        // While MenuPending is above 0 a pass keeps the old key. Left or Right in a drop-down sets
        // it to 3: the next pass makes it 2, moves the selection and drops the key, and the one
        // after makes it 1 and opens the new title's drop-down. A hot key on the bar sets 2, so
        // its drop-down opens on the next pass.
        if (Menu.MenuPending == 0)
            key = UpperKey(GetKey());
        else
            Menu.MenuPending--;
        GotoCell(t.Column, 3);
        DrawTitle(t.Text, Mode::Plain);
        if (key == KeyLeft) {
            Menu.MenuSel--;
        } else if (key == KeyRight) {
            Menu.MenuSel++;
        } else if (IsLetter(key)) {
            for (int16_t i = 1; i <= Menu.MenuCount; i++) {
                if (Menu.MenuBar[i].HotKey == key) {
                    Menu.MenuSel = i;
                    Menu.MenuPending = 2;
                    key = NoKey;
                    break;
                }
            }
        }
        if (Menu.MenuSel > Menu.MenuCount)
            Menu.MenuSel = 1;
        else if (Menu.MenuSel == 0)
            Menu.MenuSel = Menu.MenuCount;
        GotoCell(Menu.MenuBar[Menu.MenuSel].Column, 3);
        DrawTitle(Menu.MenuBar[Menu.MenuSel].Text, Mode::Highlighted);
        if (Menu.MenuPending == 2) key = NoKey;
        bool opens = Menu.MenuBar[Menu.MenuSel].Items != NoList &&
                     (key == KeyEnter || Menu.MenuPending == 1);
        if (opens) {
            width = OpenDropDown(Menu.DropCol, Menu.MenuSel);
            key = DropDownLoop(width);
        }
        if (key == KeyEnter || key == KeyEsc) break;
    }
    // Enter alone leaves the drop-down open; for Left, Right and Esc DropDownLoop has closed it
    // already.
    if (key == KeyEnter) CloseDropDown(Menu.DropCol, width);
    CloseMenuBar();
}
