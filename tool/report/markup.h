// The report page's markup: a Page that sends what is written to it on in small pieces, so
// that no page is ever held whole, and the pieces of markup the page is made of. Every text
// from a log or a test file is put in as Text, which escapes it there and only there.
#pragma once

#include <charconv>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "files.h"

namespace ktool {

// Text made safe inside HTML elements and quoted attributes.
std::string Html(const std::string& text);

namespace html {

// A text to be shown as it is: escaped where it is put into the page.
struct Text {
    std::string_view text;
};

// What stands in HTML for a character it reads as markup; nullptr for any other.
inline const char* Entity(char c) {
    switch (c) {
    case '&':
        return "&amp;";
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    case '"':
        return "&quot;";
    case '\'':
        return "&#39;";
    default:
        return nullptr;
    }
}

// Hands text to put in pieces, each character that HTML reads as markup replaced. Those all
// lie below 64, so that one test of a bit tells each character apart.
template <class Put> void Escape(std::string_view text, Put put) {
    constexpr uint64_t Markup =
        1ull << '&' | 1ull << '<' | 1ull << '>' | 1ull << '"' | 1ull << '\'';
    size_t from = 0;
    for (size_t i = 0; i < text.size(); i++)
        if (uint8_t c = uint8_t(text[i]); c < 64 && (Markup >> c & 1)) {
            const char* entity = Entity(text[i]);
            put(text.substr(from, i - from));
            put(std::string_view(entity));
            from = i + 1;
        }
    put(text.substr(from));
}

// The page on its way out: markup, numbers and Text gathered in a buffer of BufferSize bytes
// that is handed to the sink whenever it fills, so that a page of many megabytes goes out in
// a few writes and is never held whole. After a failed write the rest is dropped.
class Page {
  public:
    using Sink = std::function<bool(const char*, size_t)>;
    static constexpr size_t BufferSize = 1 << 20;
    explicit Page(Sink sink) : sink_(std::move(sink)), buf_(new char[BufferSize]) {}

    Page& operator<<(std::string_view markup) {
        Put(markup);
        return *this;
    }
    Page& operator<<(Text t) {
        Escape(t.text, [this](std::string_view piece) { Put(piece); });
        return *this;
    }
    template <std::integral N>
    requires(!std::same_as<N, char> && !std::same_as<N, bool>) Page& operator<<(N n) {
        char buf[24];
        auto end = std::to_chars(buf, buf + sizeof buf, n).ptr;
        Put(std::string_view(buf, size_t(end - buf)));
        return *this;
    }

    // Room for n more bytes (n at most BufferSize) after what is held, for a writer that
    // fills them itself and hands Commit the end of what it wrote: a cell made of a few
    // pieces goes in with one test of the room left.
    char* Room(size_t n) {
        if (used_ + n > BufferSize) Flush();
        return buf_.get() + used_;
    }
    void Commit(const char* end) { used_ = size_t(end - buf_.get()); }

    // Sends what is held; false when any write failed.
    bool Finish() {
        Flush();
        return !failed_;
    }

  private:
    void Put(std::string_view s) {
        if (used_ + s.size() > BufferSize) Flush();
        if (s.size() > BufferSize) {
            failed_ = failed_ || !sink_(s.data(), s.size());
            return;
        }
        std::memcpy(buf_.get() + used_, s.data(), s.size());
        used_ += s.size();
    }
    void Flush() {
        if (used_ && !failed_) failed_ = !sink_(buf_.get(), used_);
        used_ = 0;
    }

    Sink sink_;
    std::unique_ptr<char[]> buf_;
    size_t used_ = 0;
    bool failed_ = false;
};

// Writers into a Page's Room. A markup piece copied at its size known when compiled:
template <size_t N> char* Copy(char* at, const char (&markup)[N]) {
    std::memcpy(at, markup, N - 1);
    return at + N - 1;
}
inline char* Copy(char* at, std::string_view markup) {
    std::memcpy(at, markup.data(), markup.size());
    return at + markup.size();
}
// Text escaped as Escape escapes it; it takes at most EscapedRoom(text) bytes.
inline size_t EscapedRoom(std::string_view text) {
    return 6 * text.size();
}
inline char* Escaped(char* at, std::string_view text) {
    Escape(text, [&at](std::string_view piece) { at = Copy(at, piece); });
    return at;
}
// The longest text a cell is made of at once in its Room; a longer one goes piece by piece.
constexpr size_t RoomyText = 4096;

struct Column {
    const char* title;
    bool number;
};

// A sortable table up to its caption, which the caller writes; Columns() ends the caption.
// The table stands in a box of its own that scrolls when the table is wider or longer than
// the screen, so that the page itself never scrolls sideways.
void TableStart(Page& h, const std::string& id);
void Columns(Page& h, std::initializer_list<Column> columns);
void TableEnd(Page& h);

void Td(Page& h, std::string_view markup);
void Td(Page& h, Text text);
// A number cell, right-aligned; sortKey is what the script sorts by ("" sorts first).
void NumCell(Page& h, std::string_view text, std::string_view sortKey);
void NumCell(Page& h, std::string_view text);
void NumCell(Page& h, long long n);
void NumCell(Page& h, Text text, std::string_view sortKey); // a text from a file, escaped
// A date cell that sorts by the date; a dash where there is none.
void DateTd(Page& h, std::string_view date);

// The notes on a class, as a list in a box.
void Notes(Page& h, const std::vector<std::string>& lines);

// The page that make writes, sent to out; false when make or out failed.
bool WriteTo(std::ostream& out, const std::function<bool(Page&)>& make);

// The page that make writes, put at path whole or not at all: a temporary file in the same
// folder, flushed to disk and renamed over what stands there, the folder flushed after. A
// file the program would take for it (the same name in other letter case) is not replaced.
// On failure nothing is left behind and error says why.
WriteResult WriteAtomically(const std::string& path, const std::function<bool(Page&)>& make,
                            std::string& error);

} // namespace html
} // namespace ktool
