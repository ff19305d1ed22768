// Framed boxes that save the cells they cover and put them back when they close.
#include "screen/screen.h"

// Draws boxes and puts back what was under them, row by row, through Boxes.BoxSave. There is one
// store for all boxes, so a box must be closed before the next one opens, and with the same
// position and size. The store limits a box to 21 rows and 81 columns.
BoxData Boxes;

static void Repeat(uint16_t code, int times) {
    for (int i = 0; i < times; i++) PutChar(code);
}

void OpenBox(int16_t col, int16_t row, int16_t width, int16_t height) {
    GotoCell(col, row);
    // SaveCells leaves Video.CellPos alone, so the frame goes over the very cells just saved;
    // drawing first would save the frame instead.
    SaveCells(Boxes.BoxSave[0], uint16_t(width));
    Video.CellAttr = Scheme.FrameAttr;
    PutChar(201);
    Repeat(205, width - 2);
    PutChar(187);
    for (int16_t r = int16_t(row + 1); r <= row + height - 2; r++) {
        GotoCell(col, r);
        SaveCells(Boxes.BoxSave[r - row], uint16_t(width));
        PutChar(186);
        Video.CellAttr = Scheme.NormalAttr;
        Repeat(32, width - 2);
        Video.CellAttr = Scheme.FrameAttr;
        PutChar(186);
    }
    GotoCell(col, int16_t(row + height - 1));
    SaveCells(Boxes.BoxSave[height - 1], uint16_t(width));
    PutChar(200);
    Repeat(205, width - 2);
    PutChar(188);
}

void CloseBox(int16_t col, int16_t row, int16_t width, int16_t height) {
    for (int16_t r = int16_t(row + height - 1); r >= row; r--) {
        GotoCell(col, r);
        RestoreCells(Boxes.BoxSave[r - row], uint16_t(width));
    }
}

void ClearRows(int16_t first, int16_t last) {
    Video.CellAttr = Scheme.NormalAttr;
    for (int16_t r = first; r <= last; r++) {
        GotoCell(3, r);
        PutText(Boxes.BlankLine);
    }
}
