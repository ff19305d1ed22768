// The small text helpers that every subsystem of the program shares, on the counted strings
// of the file formats.
#pragma once

#include "formats/countedstr.h"

// The Esc text: one character, code 27.
inline CountedStr<76> EscText() {
    CountedStr<76> s{};
    s.Append(uint8_t(27));
    return s;
}

// The first 76 characters of text, then spaces up to length n (n at most 76).
template <int M> CountedStr<76> PadRight(const CountedStr<M>& text, int n) {
    CountedStr<76> r{};
    r.Set(text);
    while (r.Length() < n) r.Append(uint8_t(' '));
    return r;
}

// The first character always, then characters up to the next space; at most 25 in all.
template <int M> CountedStr<40> FirstWord(const CountedStr<M>& text) {
    CountedStr<40> r{};
    int n = text.Length();
    if (n == 0) return r;
    r.Append(text.ch[0]);
    for (int i = 1; i < n && r.Length() < 25 && text.ch[i] != ' '; i++) r.Append(text.ch[i]);
    return r;
}
