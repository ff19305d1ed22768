// The tool's output on its way to the terminal or a file: text for people escaped, data kept.
#pragma once

#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

#include "text.h"

namespace ktool {

// The results on their way to out. Text for people never carries a control byte from a file
// to the terminal, so it is escaped; CSV and JSON (raw) keep their data (JSON escapes control
// characters itself). It goes out in pieces that end at a line break, where no UTF-8
// sequence can be cut, so a long output streams instead of waiting whole in memory.
class EscapingBuf : public std::streambuf {
  public:
    explicit EscapingBuf(std::ostream& to) : to_(to) {}
    bool raw = false;
    void Finish() { Drain(true); }
    // Text of printable ASCII and line breaks goes out from where it is, unscanned, once what
    // waits before it has gone (escaped alike: no character goes on past ASCII).
    void PutPlain(std::string_view text) {
        Drain(true);
        to_.write(text.data(), std::streamsize(text.size()));
    }

  protected:
    int_type overflow(int_type c) override {
        if (c != traits_type::eof()) pending_.push_back(char(c));
        Drain(false);
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        std::string_view given(s, size_t(n));
        // A large piece goes out from where it is, up to its last line break (0 without one).
        if (pending_.empty() && given.size() >= Piece) {
            size_t end = given.rfind('\n') + 1;
            Put(given.substr(0, end));
            given.remove_prefix(end);
        }
        pending_.append(given);
        Drain(false);
        return n;
    }

  private:
    static constexpr size_t Piece = 1u << 16;
    void Put(std::string_view piece) {
        if (raw || PlainLength(piece) == piece.size()) // most text has nothing to escape
            to_.write(piece.data(), std::streamsize(piece.size()));
        else
            to_ << EscapeControls(piece);
    }
    void Drain(bool all) {
        if (!all && pending_.size() < Piece) return;
        size_t end = all ? pending_.size() : pending_.rfind('\n') + 1; // 0 without a break
        if (end == 0) return;
        Put(std::string_view(pending_.data(), end));
        pending_.erase(0, end);
    }
    std::ostream& to_;
    std::string pending_;
};

// Writes text that holds only printable ASCII and line breaks to out, which may be the
// output RunTool gives a command: there it is not scanned again for what to escape.
void WritePlain(std::ostream& out, std::string_view text);

} // namespace ktool
