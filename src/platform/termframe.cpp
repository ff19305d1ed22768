// The frame writer: changed cells only, SGR only where the look changes, the cheapest cursor
// move, and the BIOS cursor at the end.
#include "platform/termframe.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "formats/cp437.h"

namespace {

// How one attribute shows: colours as CGA numbers (-1 the terminal's default) and flags.
struct Look {
    int fg = -1, bg = -1;
    bool bold = false, blink = false, underline = false, reverse = false, blank = false;
    bool operator==(const Look&) const = default;
};

// Monochrome display attributes: foreground and background 0 blank, 70h reverse, foreground
// 1 underline, bit 3 intense, bit 7 blink.
Look MonoLook(uint8_t attr) {
    Look l;
    if ((attr & 0x77) == 0) {
        l.blank = true;
        return l;
    }
    l.reverse = (attr & 0x77) == 0x70;
    l.underline = !l.reverse && (attr & 0x07) == 1;
    l.bold = (attr & 0x08) != 0;
    l.blink = (attr & 0x80) != 0;
    return l;
}

// Colour attributes: foreground bits 0-3, background bits 4-6, bit 7 blink.
Look ColourLook(uint8_t attr, ColourDepth depth) {
    Look l;
    l.fg = attr & 0x0F;
    l.bg = (attr >> 4) & 0x07;
    l.blink = (attr & 0x80) != 0;
    if (depth == ColourDepth::Eight && l.fg >= 8) {
        l.fg -= 8;
        l.bold = true;
    }
    return l;
}

Look LookOf(uint8_t attr, bool mono, ColourDepth depth) {
    return mono ? MonoLook(attr) : ColourLook(attr, depth);
}

void AppendNumber(std::string& out, int n) {
    char buf[12];
    int len = std::snprintf(buf, sizeof buf, "%d", n);
    out.append(buf, size_t(len));
}

// One SGR parameter (with the separator before it unless it is the first).
void Param(std::string& out, bool& first, int n) {
    if (!first) out += ';';
    first = false;
    AppendNumber(out, n);
}

void ColourParams(std::string& out, bool& first, int colour, bool background, ColourDepth depth) {
    int base = background ? 40 : 30;
    if (colour < 0) {
        Param(out, first, base + 9);
    } else if (depth == ColourDepth::TrueColour) {
        uint32_t rgb = CgaRgb(uint8_t(colour));
        Param(out, first, base + 8);
        Param(out, first, 2);
        Param(out, first, int(rgb >> 16));
        Param(out, first, int((rgb >> 8) & 0xFF));
        Param(out, first, int(rgb & 0xFF));
    } else {
        Param(out, first, (colour >= 8 ? base + 60 : base) + CgaToAnsi(uint8_t(colour & 7)));
    }
}

void Flag(std::string& out, bool& first, bool was, bool now, int on, int off) {
    if (was != now) Param(out, first, now ? on : off);
}

// The SGR sequence from one look to the next; from an unknown state (was null) it starts
// with a reset.
void AppendSgr(std::string& out, const Look* was, const Look& now, ColourDepth depth) {
    Look base;
    std::string params;
    bool first = true;
    if (!was) {
        Param(params, first, 0);
        was = &base;
    }
    Flag(params, first, was->bold, now.bold, 1, 22);
    Flag(params, first, was->underline, now.underline, 4, 24);
    Flag(params, first, was->blink, now.blink, 5, 25);
    Flag(params, first, was->reverse, now.reverse, 7, 27);
    if (was->fg != now.fg) ColourParams(params, first, now.fg, false, depth);
    if (was->bg != now.bg) ColourParams(params, first, now.bg, true, depth);
    if (params.empty()) return;
    out += "\x1b[";
    out += params;
    out += 'm';
}

// ASCII stand-ins for the code page's characters outside plain ASCII: 0-31, 80h-AFh and
// E0h-FFh as look-alikes; box drawing as + - |, shades and blocks as #.
constexpr char LowAscii[] = " oo*****#o#mfdd*><|!PS_|^v><L-^v";
constexpr char AccentAscii[] = "CueaaaaceeeiiiAAEaAooouuyOUcLYPfaiounNao?--%%!<>";
constexpr char GreekAscii[] = "aBGpSsutFOOd8fen=+><()/~o..vn2# ";

char AsciiGlyph(uint8_t code) {
    if (code < 0x20) return LowAscii[code];
    if (code < 0x7F) return char(code);
    if (code == 0x7F) return '^';
    if (code < 0xB0) return AccentAscii[code - 0x80];
    if (code >= 0xE0) return GreekAscii[code - 0xE0];
    if (code <= 0xB2 || code >= 0xDB) return '#';
    if (code == 0xB3 || code == 0xBA) return '|';
    if (code == 0xC4 || code == 0xCD) return '-';
    return '+';
}

// What a cell puts on the terminal: its glyph, or a space where the look is blank.
int CellGlyph(uint8_t code, const Look& look, bool utf8, char out[4]) {
    return Glyph(look.blank ? uint8_t(' ') : code, utf8, out);
}

class Writer {
  public:
    Writer(TermScreen& t, const PageView& p, const TermAbilities& a, std::string& out)
        : t_(t), p_(p), a_(a), out_(out), mono_(!a.colour || p.mode == 7) {}
    void Run();

  private:
    Look LookAt(int index) const { return LookOf(p_.cells[index + 1], mono_, a_.depth); }
    void MoveTo(int row, int col);
    bool SkipOver(int col);
    void SetLook(uint8_t attr);
    void PutCell(int row, int col);
    void PlaceCursor();

    TermScreen& t_;
    const PageView& p_;
    const TermAbilities& a_;
    std::string& out_;
    bool mono_;
};

// Moving along a row by rewriting the cells in between costs their glyphs; it is used
// where that is cheaper than a CHA and the cells show in the current SGR state.
bool Writer::SkipOver(int col) {
    if (t_.row < 0 || t_.col < 0 || t_.col >= col || col - t_.col > 3 || t_.sgr < 0) return false;
    std::string run;
    Look current = LookOf(uint8_t(t_.sgr), mono_, a_.depth);
    for (int c = t_.col; c < col; c++) {
        int i = (t_.row * PageCols + c) * 2;
        Look look = LookAt(i);
        if (!(look == current)) return false;
        char g[4];
        run.append(g, size_t(CellGlyph(p_.cells[i], look, a_.utf8, g)));
    }
    if (run.size() >= 4) return false;
    out_ += run;
    t_.col = col;
    return true;
}

void Writer::MoveTo(int row, int col) {
    if (t_.row == row && t_.col == col) return;
    if (t_.row == row && SkipOver(col)) return;
    if (col == 0 && t_.row == row && t_.col >= 0) {
        out_ += '\r';
    } else if (col == 0 && t_.row >= 0 && t_.col >= 0 && row == t_.row + 1) {
        out_ += "\r\n";
    } else if (t_.row == row && t_.col >= 0) {
        out_ += "\x1b[";
        AppendNumber(out_, col + 1);
        out_ += 'G';
    } else {
        out_ += "\x1b[";
        AppendNumber(out_, row + 1);
        if (col > 0) {
            out_ += ';';
            AppendNumber(out_, col + 1);
        }
        out_ += 'H';
    }
    t_.row = row;
    t_.col = col;
}

void Writer::SetLook(uint8_t attr) {
    Look now = LookOf(attr, mono_, a_.depth);
    if (t_.sgr < 0) {
        AppendSgr(out_, nullptr, now, a_.depth);
    } else {
        Look was = LookOf(uint8_t(t_.sgr), mono_, a_.depth);
        AppendSgr(out_, &was, now, a_.depth);
    }
    t_.sgr = attr;
}

void Writer::PutCell(int row, int col) {
    int i = (row * PageCols + col) * 2;
    MoveTo(row, col);
    SetLook(p_.cells[i + 1]);
    char g[4];
    out_.append(g, size_t(CellGlyph(p_.cells[i], LookAt(i), a_.utf8, g)));
    // With autowrap off the cursor stays on the last column; PageCols stands for "there,
    // after writing it", from where only CR and absolute moves are made.
    t_.col = col + 1;
    t_.cells[i] = p_.cells[i];
    t_.cells[i + 1] = p_.cells[i + 1];
}

void Writer::PlaceCursor() {
    bool onPage = p_.cursorCol < PageCols && p_.cursorRow < PageRows;
    int style = onPage ? CursorStyle(p_.cursorShape, p_.mode) : 0;
    if (style == 0) {
        if (t_.cursorShown != 0) out_ += "\x1b[?25l";
        t_.cursorShown = 0;
        return;
    }
    if (style != t_.cursorShape) {
        if (a_.linuxConsole)
            out_ += style == 2 ? "\x1b[?6c" : "\x1b[?2c";
        else
            out_ += style == 2 ? "\x1b[2 q" : "\x1b[4 q";
        t_.cursorShape = style;
    }
    MoveTo(p_.cursorRow, p_.cursorCol);
    if (t_.cursorShown != 1) out_ += "\x1b[?25h";
    t_.cursorShown = 1;
}

void Writer::Run() {
    size_t start = out_.size();
    bool full = !t_.valid || t_.mono != mono_;
    bool changed = full || std::memcmp(t_.cells, p_.cells, PageBytes) != 0;
    if (full) {
        out_ += "\x1b[0m\x1b[2J";
        t_.sgr = -1;
        t_.row = t_.col = -1;
        t_.valid = true;
        t_.mono = mono_;
    }
    if (changed) {
        for (int row = 0; row < PageRows; row++) {
            for (int col = 0; col < PageCols; col++) {
                int i = (row * PageCols + col) * 2;
                if (full || t_.cells[i] != p_.cells[i] || t_.cells[i + 1] != p_.cells[i + 1])
                    PutCell(row, col);
            }
        }
    }
    PlaceCursor();
    if (a_.sync && out_.size() > start) {
        out_.insert(start, "\x1b[?2026h");
        out_ += "\x1b[?2026l";
    }
}

} // namespace

uint8_t CgaToAnsi(uint8_t colour) {
    return uint8_t((colour & 2) | ((colour & 1) << 2) | ((colour & 4) >> 2));
}

uint32_t CgaRgb(uint8_t colour) {
    static constexpr uint32_t Palette[16] = {
        0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
        0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
    };
    return Palette[colour & 15];
}

int Glyph(uint8_t code, bool utf8, char out[4]) {
    if (code == 0) code = ' ';
    if (!utf8) {
        out[0] = AsciiGlyph(code);
        return 1;
    }
    return EncodeUtf8(Cp437ToUnicode(code), out);
}

int CursorStyle(uint16_t shape, uint8_t mode) {
    int start = shape >> 8, end = shape & 0x1F;
    if (start & 0x20) return 0;
    start &= 0x1F;
    int height = mode == 7 ? 14 : 8;
    if (start >= height) return 0; // below the cell: nothing shows
    if (end < start) return 2;     // wraps round the cell: most of it lit
    return (end - start + 1) * 2 >= height ? 2 : 4;
}

void WriteFrame(TermScreen& term, const PageView& page, const TermAbilities& abilities,
                std::string& out) {
    Writer(term, page, abilities, out).Run();
}

void WriteSizeNotice(int cols, int rows, std::string& out) {
    char text[400];
    std::snprintf(text, sizeof text,
                  "KELDRIX needs a terminal of at least 80x25; this one is %dx%d. Make the "
                  "window larger, or choose a smaller font; in tmux, leave the tmux status line "
                  "out (tmux set status off). The program goes on as soon as the terminal is "
                  "large enough.",
                  cols, rows);
    out += "\x1b[0m\x1b[?25l\x1b[2J";
    // The words wrapped to the terminal's width, a word wider than that cut, as many lines
    // as there are rows.
    std::string line;
    int row = 0;
    auto flush = [&] {
        if (line.empty() || row >= rows) return;
        char move[24];
        std::snprintf(move, sizeof move, "\x1b[%d;1H", ++row);
        out += move;
        out += line;
        line.clear();
    };
    for (const char* p = text; *p;) {
        while (*p == ' ') p++;
        size_t length = std::strcspn(p, " ");
        if (length == 0) break;
        std::string word(p, std::min(length, size_t(cols > 0 ? cols : 0)));
        p += length;
        if (!line.empty() && line.size() + 1 + word.size() > size_t(cols)) flush();
        if (!line.empty()) line += ' ';
        line += word;
    }
    flush();
}
