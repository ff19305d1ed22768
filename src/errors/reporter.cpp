// The error reporter: a numbered code becomes a message on row 1, held until Esc.
#include "errors/errors.h"
#include "formats/messages.h"
#include "screen/screen.h"

ErrorData Errors;

const char* ErrorMessage(int16_t code) {
    return MessageText(code);
}

bool ReportError(int16_t code) {
    Errors.LastError = code;
    if (code == 0) return false;
    CountedStr<76> line{};
    line.Set(ErrorMessage(code));
    line.Append(" - press ESC");
    line = PadRight(line, 76);
    GotoCell(1, 1);
    Video.CellAttr = Scheme.EmphAttr;
    Beep();
    PutText(line);
    while (BiosReadKey() != 27) {
    }
    ShowStatusLine();
    return Errors.LastError != 0;
}
