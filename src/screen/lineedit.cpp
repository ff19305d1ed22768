// The one-line field editor: type and correct a short text in a field of fixed width.
#include "screen/screen.h"
#include "shell/shell.h"

// Edits one line of text on the screen until Enter or Esc. EditLine redraws the field, reads a key
// with GetKey and changes its own copy of the text through InsertAt and DeleteAt, pos being the
// 1-based place where the next character goes. The caller first fills Editor.InputChars and sets
// Video.CellAttr, whose colour the field takes.
EditorData Editor;

static const char BlankMarker[] = "___?___";
constexpr uint8_t Backquote = 96;

// Inserts n characters before 1-based position pos (at the end when pos is past it); the
// text keeps its first 76 characters.
static void InsertAt(CountedStr<76>& text, int pos, const uint8_t* chars, int n) {
    int len = text.Length();
    int at = pos - 1 < len ? pos - 1 : len;
    CountedStr<76> out{};
    out.Set(text.ch, at);
    out.Append(chars, n);
    out.Append(text.ch + at, len - at);
    text = out;
}

static void DeleteAt(CountedStr<76>& text, int pos) {
    int len = text.Length();
    if (pos < 1 || pos > len) return;
    CountedStr<76> out{};
    out.Set(text.ch, pos - 1);
    out.Append(text.ch + pos, len - pos);
    text = out;
}

static void DrawField(int16_t col, int16_t row, int16_t maxLen, const CountedStr<76>& text,
                      int pos) {
    GotoCell(col, row);
    PutText(text);
    // Blanks up to maxLen wipe the character that a deletion leaves behind at the end.
    for (int i = text.Length() + 1; i <= maxLen; i++) PutChar(' ');
    int cursorCol = col + pos - 1;
    // The BIOS counts columns and rows from 0, the code here from 1; a position off the 80 by 25
    // screen is not sent.
    if (cursorCol >= 1 && cursorCol <= 80 && row >= 1 && row <= 25)
        BiosSetCursorPos(uint8_t(cursorCol - 1), uint8_t(row - 1));
}

CountedStr<76> EditLine(int16_t col, int16_t row, int16_t maxLen, const CountedStr<76>& defaultText,
                        bool upcase) {
    CountedStr<76> text{};
    text.Set(defaultText);
    // Only the first key can replace the default text: with ABC, typing X leaves X, but Left and
    // then X gives ABXC.
    bool replace = true;
    uint8_t startCol, startRow;
    BiosGetCursorPos(startCol, startRow);
    uint16_t startShape = GetCursorShape();
    SetCursorShape(Shell.NormalCursor);
    int pos = text.Length() + 1;
    uint8_t key;
    do {
        DrawField(col, row, maxLen, text, pos);
        key = GetKey();
        if (upcase && key >= 'a' && key <= 'z') key = uint8_t(key - 32);
        int len = text.Length();
        if (key == KeyBackspace) {
            if (pos != 1) {
                DeleteAt(text, pos - 1);
                pos--;
            }
        } else if (key == KeyDel) {
            if (pos <= len) DeleteAt(text, pos);
        } else if (key == KeyLeft) {
            if (pos != 1) pos--;
        } else if (key == KeyRight) {
            if (pos <= len + 1) pos++;
        } else if (key == Backquote) {
            if (pos <= 67) {
                InsertAt(text, pos, reinterpret_cast<const uint8_t*>(BlankMarker), 7);
                pos += 7;
            }
        } else if (Editor.InputChars.Has(key) && len < maxLen) {
            if (replace) {
                text.len = 0;
                pos = 1;
            }
            InsertAt(text, pos, &key, 1);
            pos++;
        }
        replace = false;
    } while (key != KeyEnter && key != KeyEsc);
    // Esc drops whatever was typed; the caller recognises it by comparing the result with
    // EscText().
    if (key == KeyEsc) text = EscText();
    SetCursorShape(startShape);
    BiosSetCursorPos(startCol, startRow);
    return text;
}
