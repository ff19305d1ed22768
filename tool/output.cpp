// Output that is known plain goes past the escaping layer.
#include "output.h"

namespace ktool {

void WritePlain(std::ostream& out, std::string_view text) {
    if (auto* escaping = dynamic_cast<EscapingBuf*>(out.rdbuf()))
        escaping->PutPlain(text);
    else
        out.write(text.data(), std::streamsize(text.size()));
}

} // namespace ktool
