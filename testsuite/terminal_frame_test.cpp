// The terminal frame writer: glyphs, colours, monochrome attributes, cursor, and the exact
// bytes of small changes.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstring>
#include <string>
#include <vector>

#include "formats/cp437.h"
#include "platform/termframe.h"

namespace {

// The usual terminal of these tests: sixteen colours and UTF-8 glyphs, without synchronized output
// or the Linux console's own sequences. Tests change a copy of it.
constexpr TermAbilities Xterm{true, ColourDepth::Sixteen, true, false, false};

// A page and a terminal that already shows it (cursor hidden, attribute 07h everywhere), so
// that each Render shows only what the test changes.
struct TerminalFrameChanges : ::testing::Test {
    // Character and attribute bytes alternate, two bytes to a cell, row after row.
    uint8_t page[PageBytes];
    uint8_t mode = 3;
    // The high byte is the cursor's first scan line and the low byte its last; 20h in the high
    // byte hides the cursor.
    uint16_t shape = 0x2000;
    uint8_t col = 0, row = 0;
    TermAbilities abilities = Xterm;
    // What the writer believes the terminal shows, kept from one Render to the next. Tests also
    // set its fields by hand to make a position unknown or to force a repaint.
    TermScreen term;

    TerminalFrameChanges() {
        for (int i = 0; i < PageBytes; i += 2) {
            page[i] = ' ';
            page[i + 1] = 0x07;
        }
        // The first frame is a full repaint; its bytes are dropped here so that later ones hold
        // changes alone.
        Render();
    }
    void Put(int r, int c, uint8_t ch, uint8_t attr) {
        // Row 10, column 20 is cell 820, so its character is at byte 1640 and its attribute at
        // 1641.
        page[(r * PageCols + c) * 2] = ch;
        page[(r * PageCols + c) * 2 + 1] = attr;
    }
    // Builds the view from the members as they are now and starts with an empty string, so the
    // result is this frame's bytes alone, while term carries over what was written.
    std::string Render() {
        std::string out;
        WriteFrame(term, PageView{page, mode, shape, col, row}, abilities, out);
        return out;
    }
};

TEST(TerminalFrame, CodePage437Glyphs) {
    const struct {
        uint8_t code;
        uint16_t unicode;
    } table[] = {{0xC9, 0x2554}, {0xCD, 0x2550}, {0xBB, 0x2557}, {0xBA, 0x2551},
                 {0xC8, 0x255A}, {0xBC, 0x255D}, {0xCB, 0x2566}, {0xCC, 0x2560},
                 {0xB9, 0x2563}, {0x01, 0x263A}, {0x1F, 0x25BC}, {0x7F, 0x2302},
                 {0x82, 0x00E9}, {0xE1, 0x00DF}, {0xFF, 0x00A0}, {'A', 'A'}};
    for (auto t : table) EXPECT_EQ(Cp437ToUnicode(t.code), t.unicode) << int(t.code);
    // Printable ASCII and the upper half as the C library's own code page 437 has them.
    iconv_t cd = iconv_open("UTF-32LE", "CP437");
    ASSERT_NE(cd, iconv_t(-1));
    // Codes below 20h are left out because the C library converts them to control characters,
    // where the table here has glyphs such as 263Ah for 01h.
    for (int code = 0x20; code < 256; code++) {
        if (code == 0x7F) continue; // the house glyph, a control code to the C library
        char in = char(code);
        uint32_t cp = 0;
        // iconv moves the pointers and lowers the counts as it converts, so they are set afresh
        // for each code. UTF-32LE has no byte order mark, so cp receives just the one code point.
        char* inp = &in;
        char* outp = reinterpret_cast<char*>(&cp);
        size_t inLeft = 1, outLeft = sizeof cp;
        ASSERT_NE(iconv(cd, &inp, &inLeft, &outp, &outLeft), size_t(-1)) << code;
        EXPECT_EQ(Cp437ToUnicode(uint8_t(code)), cp) << "code " << code;
    }
    iconv_close(cd);
    // This holds only while no two codes share a code point; otherwise one of them would come back
    // as the other.
    for (int code = 1; code < 256; code++)
        EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(uint8_t(code))), code) << "round trip " << code;

    char g[4];
    // Glyph returns the number of bytes it put in the buffer, and the comparison takes just that
    // many: 2554h is three bytes in UTF-8.
    ASSERT_EQ(Glyph(0xC9, true, g), 3);
    EXPECT_EQ(std::string(g, 3), "\xe2\x95\x94");
    ASSERT_EQ(Glyph(0, true, g), 1);
    EXPECT_EQ(g[0], ' ') << "code 0 shows as a space";
}

// Without UTF-8 each glyph becomes one ASCII character of similar look, so columns still line up:
// corners and junctions give '+', shades and blocks '#', and accented letters their base letter.
TEST(TerminalFrame, AsciiOutsideUtf8Locales) {
    const struct {
        uint8_t code;
        char ascii;
    } table[] = {{0xC9, '+'},
                 {0xCD, '-'},
                 {0xBA, '|'},
                 {0xC4, '-'},
                 {0xB3, '|'},
                 {0xC5, '+'},
                 {0xDB, '#'},
                 {0xB1, '#'},
                 {0x82, 'e'},
                 {0x9A, 'U'},
                 {0xFF, ' '},
                 {'x', 'x'},
                 // each range at its ends
                 {0x1F, 'v'},
                 {0x7F, '^'},
                 {0xAF, '>'},
                 {0xB0, '#'},
                 {0xB2, '#'},
                 {0xB4, '+'},
                 {0xDA, '+'},
                 {0xDF, '#'},
                 {0xE0, 'a'}};
    char g[4];
    for (auto t : table) {
        ASSERT_EQ(Glyph(t.code, false, g), 1);
        EXPECT_EQ(g[0], t.ascii) << int(t.code);
    }
    // Covers the control codes too: a raw 1Bh or 0Ah from the page would act on the terminal
    // instead of showing a character.
    for (int code = 0; code < 256; code++) {
        Glyph(uint8_t(code), false, g);
        EXPECT_TRUE(g[0] >= 0x20 && g[0] < 0x7F) << "code " << code << " is no raw byte";
    }
}

TEST(TerminalFrame, CgaColourOrder) {
    // CGA has blue in bit 0 and red in bit 2, ANSI the reverse, so the two bits swap: 4 (100b)
    // becomes 1 (001b) and 6 (110b) becomes 3 (011b).
    const uint8_t ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    for (uint8_t c = 0; c < 8; c++) EXPECT_EQ(CgaToAnsi(c), ansi[c]) << int(c);
    EXPECT_EQ(CgaRgb(1), 0x0000AAu);
    EXPECT_EQ(CgaRgb(4), 0xAA0000u);
    EXPECT_EQ(CgaRgb(6), 0xAA5500u) << "brown, not dark yellow";
    EXPECT_EQ(CgaRgb(8), 0x555555u);
    EXPECT_EQ(CgaRgb(14), 0xFFFF55u);
}

TEST_F(TerminalFrameChanges, OneCellChangeIsAFewBytes) {
    Put(10, 20, 'X', 0x07);
    EXPECT_EQ(Render(), "\x1b[11;21HX");
    Put(10, 20, 'X', 0x1E);
    // The cursor stands just after the X in the same row, so a column move is enough. In 1Eh the
    // foreground 14 is bright ANSI 3, giving 93, and the background 1 is ANSI 4, giving 44.
    EXPECT_EQ(Render(), "\x1b[21G\x1b[93;44mX") << "SGR only for what changed";
    EXPECT_EQ(Render(), "") << "nothing changed, nothing written";
}

TEST_F(TerminalFrameChanges, FullRepaintOnlyWhenNeeded) {
    TermScreen fresh;
    std::string out;
    WriteFrame(fresh, PageView{page, mode, shape, col, row}, abilities, out);
    // rfind with position 0 can match only at the start, so this checks what the output begins
    // with.
    EXPECT_EQ(out.rfind("\x1b[0m\x1b[2J\x1b[1H\x1b[0;37;40m ", 0), 0u)
        << "the first cell's look from a reset";
    EXPECT_GT(out.size(), size_t(PageCols * PageRows));
    // No cell changes here, but the same attribute byte means something else in mode 7, so cells
    // already shown cannot be kept.
    mode = 7;
    EXPECT_GT(Render().size(), size_t(PageCols * PageRows)) << "a mode change repaints";
}

TEST_F(TerminalFrameChanges, CheapestMoves) {
    Put(2, 5, 'A', 0x07);
    Put(2, 7, 'B', 0x07); // one unchanged cell between: written again, cheaper than a move
    Put(2, 40, 'C', 0x07);
    Put(3, 0, 'D', 0x07);
    Put(3, 1, 'E', 0x07);
    Put(3, 79, 'F', 0x07);
    Put(4, 0, 'G', 0x07);
    // Rewriting the blank between A and B costs one byte where a column move costs four. CR LF
    // reaches the start of the next row in two bytes, also after F in the last column, where the
    // cursor has no further column to go to.
    EXPECT_EQ(Render(), "\x1b[3;6HA B\x1b[41GC\r\nDE\x1b[80GF\r\nG");
}

// Cells written over to reach the cursor leave the writer knowing where the terminal's
// cursor is: the next frame starts from there.
TEST_F(TerminalFrameChanges, CursorReachedByRewritingCells) {
    Put(2, 5, 'A', 0x07);
    shape = 0x0607;
    row = 2;
    col = 8;
    // A leaves the cursor at column 6 and it must end at 8: the two blanks there are written
    // again, two bytes instead of the four of a column move.
    EXPECT_EQ(Render(), "\x1b[3;6HA\x1b[4 q  \x1b[?25h");
    Put(2, 9, 'B', 0x07);
    // From column 8 the blank is rewritten, B lands on 9, and the cursor goes back to 8, which is
    // column 9 counted from one.
    EXPECT_EQ(Render(), " B\x1b[9G");
}

// The expected strings hold only what differs from 07h: 06h keeps the black background, so no
// background code appears. Bit 7 is blink, which leaves three bits for the background: 9Fh is
// blink, background 1 and foreground 15.
TEST_F(TerminalFrameChanges, SgrByColourDepth) {
    const struct {
        ColourDepth depth;
        uint8_t attr;
        const char* sgr;
    } table[] = {
        {ColourDepth::Sixteen, 0x1E, "\x1b[93;44m"},
        {ColourDepth::Sixteen, 0x4F, "\x1b[97;41m"},
        {ColourDepth::Sixteen, 0x06, "\x1b[33m"},      // brown: CGA 6 is ANSI 3
        {ColourDepth::Sixteen, 0x08, "\x1b[90m"},      // dark grey: the first bright colour
        {ColourDepth::Sixteen, 0x9F, "\x1b[5;97;44m"}, // blink bit
        {ColourDepth::Eight, 0x1E, "\x1b[1;33;44m"},   // bright as bold
        {ColourDepth::TrueColour, 0x1E, "\x1b[38;2;255;255;85;48;2;0;0;170m"},
        {ColourDepth::TrueColour, 0x06, "\x1b[38;2;170;85;0m"},
        {ColourDepth::TrueColour, 0x70, "\x1b[38;2;0;0;0;48;2;170;170;170m"}, // black is 0,0,0
    };
    for (auto t : table) {
        abilities.depth = t.depth;
        term.sgr = 0x07;
        // An unknown position forces the absolute move, so every row's output starts with the same
        // ESC [ 1 H.
        term.row = term.col = -1;
        Put(0, 0, 'x', t.attr);
        EXPECT_EQ(Render(), std::string("\x1b[1H") + t.sgr + "x") << int(t.attr);
        // Puts the blank back, so that the next row's character is a change again.
        Put(0, 0, ' ', 0x07);
        Render();
    }
}

TEST_F(TerminalFrameChanges, MonochromeAttributes) {
    const struct {
        uint8_t attr;
        const char* bytes;
    } table[] = {
        {0x07, "x"},          {0x0F, "\x1b[1mx"}, // intense
        {0x70, "\x1b[7mx"},                       // reverse
        {0x01, "\x1b[4mx"},                       // underline
        {0x09, "\x1b[1;4mx"},                     // intense underline
        {0x00, " "},                              // blank: the character is not shown
        {0x87, "\x1b[5mx"},                       // blink
        {0x17, "x"},                              // colours mean nothing on the monochrome display
    };
    mode = 7;
    // Takes the repaint that the mode change causes, so that the loop sees one cell at a time.
    Render();
    for (auto t : table) {
        term.sgr = 0x07;
        term.row = term.col = -1;
        Put(0, 0, 'x', t.attr);
        EXPECT_EQ(Render(), std::string("\x1b[1H") + t.bytes) << int(t.attr);
        Put(0, 0, ' ', 0x07);
        Render();
    }
    abilities.colour = false;
    mode = 3;
    Put(0, 0, 'x', 0x70);
    // The change of mode can bring more than this one cell's bytes, so the sequence is searched
    // for rather than compared whole.
    EXPECT_NE(Render().find("\x1b[7mx"), std::string::npos) << "no colours: mode 3 as mono";
}

TEST_F(TerminalFrameChanges, CursorShapeAndPlace) {
    const struct {
        uint16_t shape;
        uint8_t mode;
        int style;
    } table[] = {{0x0607, 3, 4}, {0x0007, 3, 2}, {0x0407, 3, 2}, {0x2607, 3, 0},
                 {0x2000, 3, 0}, {0x0B0C, 7, 4}, {0x000C, 7, 2}, {0x0706, 3, 2},
                 {0x0807, 3, 0}, {0x0707, 3, 4}}; // below the cell; one line
    for (auto t : table) EXPECT_EQ(CursorStyle(t.shape, t.mode), t.style) << t.shape;

    shape = 0x0607;
    col = 3;
    row = 4;
    EXPECT_EQ(Render(), "\x1b[4 q\x1b[5;4H\x1b[?25h");
    shape = 0x0007;
    EXPECT_EQ(Render(), "\x1b[2 q");
    // Cells change with the cursor left shown (the frame is one write), then it goes back.
    Put(10, 20, 'X', 0x07);
    EXPECT_EQ(Render(), "\x1b[11;21HX\x1b[5;4H");
    row = 25; // off the page: not shown
    EXPECT_EQ(Render(), "\x1b[?25l");
    row = 4;
    col = 80; // past the last column: nor here
    // The cursor is already hidden, so another reason to hide it writes nothing.
    EXPECT_EQ(Render(), "");
    col = 3;
    shape = 0x2007;
    EXPECT_EQ(Render(), "");
    abilities.linuxConsole = true;
    shape = 0x0607;
    // The Linux console gets its own shape sequence. No move is needed: the cursor was left at row
    // 5, column 4, and only hidden since.
    EXPECT_EQ(Render(), "\x1b[?2c\x1b[?25h");
}

TEST_F(TerminalFrameChanges, SynchronizedOutputBracketsFrames) {
    abilities.sync = true;
    Put(0, 1, 'Q', 0x07);
    EXPECT_EQ(Render(), "\x1b[?2026h\x1b[1;2HQ\x1b[?2026l");
    // A frame without changes gets no brackets either, so an idle program sends nothing.
    EXPECT_EQ(Render(), "");
}

TEST_F(TerminalFrameChanges, Utf8AndAsciiBoxes) {
    Put(1, 0, 0xC9, 0x07);
    Put(1, 1, 0xCD, 0x07);
    Put(1, 2, 0xBB, 0x07);
    // One move serves all three glyphs: each takes three bytes but advances the cursor by one
    // column.
    EXPECT_EQ(Render(), "\x1b[2H\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97");
    abilities.utf8 = false;
    // The page bytes are the same as before, so the changed encoding reaches the screen only
    // through a forced repaint.
    term.valid = false;
    std::string repaint = Render();
    EXPECT_NE(repaint.find("\r\n+-+"), std::string::npos);
    for (char c : repaint) EXPECT_LT(static_cast<unsigned char>(c), 0x80);
}

// The notice's lines, each placed with its own cursor move.
std::vector<std::string> NoticeLines(const std::string& out) {
    std::vector<std::string> lines;
    // Starting at offset 4 passes over the sequence that opens the output. Each round then takes
    // the text from the move's final 'H' up to the next escape, or to the end for the last line.
    for (size_t at = out.find("\x1b[", 4); at != std::string::npos;) {
        size_t h = out.find('H', at);
        size_t next = out.find("\x1b[", h);
        lines.push_back(out.substr(h + 1, next == std::string::npos ? next : next - h - 1));
        at = next;
    }
    return lines;
}

TEST(TerminalFrame, SizeNoticeFitsTheTerminal) {
    const int sizes[][2] = {{80, 24}, {60, 20}, {79, 25}, {20, 5}, {8, 2}, {1, 1}};
    for (auto s : sizes) {
        std::string out;
        WriteSizeNotice(s[0], s[1], out);
        std::vector<std::string> lines = NoticeLines(out);
        EXPECT_LE(int(lines.size()), s[1]) << s[0];
        std::string text;
        for (const std::string& line : lines) {
            EXPECT_LE(int(line.size()), s[0]) << s[0] << ": " << line;
            // Joined with spaces, so that a phrase wrapped over two lines is still found.
            text += line + " ";
        }
        // Of these sizes, 20 columns must still show the needed size; 8 and 1 are too narrow for
        // it.
        bool roomy = s[0] >= 10;
        EXPECT_EQ(text.find("80x25") != std::string::npos, roomy) << s[0] << ": " << text;
    }
    std::string out;
    WriteSizeNotice(80, 24, out);
    std::string text;
    for (const std::string& line : NoticeLines(out)) text += line + " ";
    for (const char* words :
         {"at least 80x25", "80x24", "window", "smaller font", "tmux status line"})
        EXPECT_NE(text.find(words), std::string::npos) << words << " in: " << text;
    // The 14 characters are the 13 of "large enough." and the joining space.
    EXPECT_EQ(text.substr(text.size() - 14), "large enough. ") << "the last line too";
    out.clear();
    WriteSizeNotice(24, 25, out);
    // The text is exactly 24 characters, so wrapping must let a line use the last column.
    EXPECT_EQ(NoticeLines(out).at(0), "KELDRIX needs a terminal") << "a line that fills the width";
}

} // namespace
