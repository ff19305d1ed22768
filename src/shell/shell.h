// The program shell: the entry, start-up, the main loop, the Exit command and the menu.
#pragma once

#include <cstdint>

#include "common/countedstr.h"

// Values that start-up sets once (TestLoaded is later set by the Open command).
struct ShellData {
    uint16_t NormalCursor; // the cursor shape that setting the text mode gave
    int16_t MenuLeft, MenuTop;
    const uint8_t* MenuText; // the menu's text block
    CountedStr<40> CurrentDir;
    CountedStr<40> SearchSpec;
    bool TestLoaded;
};
extern ShellData Shell;

[[noreturn]] void ProgramEntry();
void StartUp();
[[noreturn]] void QuitProgram();

// Every global of the program back to its value at load time, as the run-time library
// leaves static data before the entry runs.
void ResetProgramData();

// ---- Pull-down menu -----------------------------------------------------------------------
constexpr uint16_t NoList = 0xFFFF; // a title without an item list

struct BarTitle {
    uint8_t HotKey;
    int16_t Column;
    uint16_t Text;  // position of the text in MenuText
    uint16_t Items; // position of the item list in MenuText, or NoList
};

struct DropItem {
    uint8_t HotKey;
    uint16_t Text;
};

struct MenuData {
    BarTitle MenuBar[9]; // 1 to MenuCount
    int16_t MenuCount;
    DropItem DropItems[9]; // 1 to DropCount
    int16_t DropCount;
    uint16_t DropSave[16][31];
    int16_t MenuSel, ItemSel, MenuEnd, DropCol, MenuPending;
    uint16_t MenuCursor;
};
extern MenuData Menu;

extern const uint8_t BuiltInMenuText[];
void MainMenu();
