// The frame writer: the bytes that bring a terminal from what it shows to the text page as
// it stands now. A pure function of the two pages and the terminal's abilities, so that
// the exact output can be tested without a terminal.
#pragma once

#include <cstdint>
#include <string>

#include "platform/machine.h"

enum class ColourDepth {
    Eight,     // SGR 30-37 and 40-47; a bright foreground shows as bold
    Sixteen,   // bright foregrounds as SGR 90-97
    TrueColour // the CGA palette's exact RGB values
};

struct TermAbilities {
    bool colour; // false: every mode shows in the monochrome attributes
    ColourDepth depth;
    bool utf8;         // false: ASCII only, box drawing as + - |
    bool sync;         // synchronized output brackets each frame
    bool linuxConsole; // cursor shapes in the console's own sequence
};

// What the terminal shows, as far as the writer knows. A fresh record (valid false) makes
// the next frame a full repaint.
struct TermScreen {
    bool valid = false;
    bool mono = false;
    uint8_t cells[PageBytes] = {};
    int sgr = -1;           // the attribute the terminal's SGR state shows, -1 unknown
    int col = -1, row = -1; // the terminal's cursor, -1 unknown
    int cursorShape = -1;   // 2 block, 4 underline (the DECSCUSR numbers); -1 unknown
    int cursorShown = -1;   // 0 hidden, 1 shown, -1 unknown
};

// The page to show: cells, video mode and the BIOS cursor.
struct PageView {
    const uint8_t* cells;
    uint8_t mode;
    uint16_t cursorShape;
    uint8_t cursorCol, cursorRow;
};

// Appends to out the bytes that show page, and updates term to match. Nothing is appended
// when the terminal already shows the page.
void WriteFrame(TermScreen& term, const PageView& page, const TermAbilities& abilities,
                std::string& out);

// The notice shown instead of the page while the terminal has fewer than 80 columns or 25
// rows: the size needed and how to get it, wrapped to the terminal's own size.
void WriteSizeNotice(int cols, int rows, std::string& out);

// Pieces the writer is made of, open to the tests.
uint8_t CgaToAnsi(uint8_t colour); // CGA colour bits (BGR) to the ANSI order (RGB), 0-7
uint32_t CgaRgb(uint8_t colour);   // 0xRRGGBB of CGA colour 0-15
// The bytes that show character code on the terminal (at most 4).
int Glyph(uint8_t code, bool utf8, char out[4]);
// 0 hidden, 2 block, 4 underline: the cursor a shape shows in a video mode.
int CursorStyle(uint16_t shape, uint8_t mode);
