// Counted strings: a length byte followed by N character bytes, the form of every text in
// memory and of every text field in the two file formats.
// Formats room: shared by the program and the tool; it includes nothing of either.
#pragma once

#include <cstdint>
#include <cstring>

template <int N> struct CountedStr {
    static_assert(N >= 1 && N <= 255, "a length byte counts at most 255 characters");
    static constexpr int Capacity = N;

    uint8_t len;
    uint8_t ch[N];

    // The meaningful length. A damaged length byte above the capacity (read from a file)
    // counts as the capacity, so no reader ever looks past the field.
    int Length() const { return len <= N ? len : N; }

    // The one truncation rule: a longer text keeps its first N characters without notice.
    void Set(const uint8_t* s, int n) {
        if (n < 0) n = 0;
        if (n > N) n = N;
        if (n > 0) std::memmove(ch, s, static_cast<size_t>(n));
        len = static_cast<uint8_t>(n);
    }
    void Set(const char* z) { Set(reinterpret_cast<const uint8_t*>(z), int(std::strlen(z))); }
    template <int M> void Set(const CountedStr<M>& o) { Set(o.ch, o.Length()); }

    void Append(const uint8_t* s, int n) {
        uint8_t buf[N];
        int have = Length();
        if (n > N - have) n = N - have;
        if (n <= 0) return;
        std::memcpy(buf, s, static_cast<size_t>(n)); // s may alias ch
        std::memcpy(ch + have, buf, static_cast<size_t>(n));
        len = static_cast<uint8_t>(have + n);
    }
    void Append(const char* z) { Append(reinterpret_cast<const uint8_t*>(z), int(std::strlen(z))); }
    template <int M> void Append(const CountedStr<M>& o) { Append(o.ch, o.Length()); }
    void Append(uint8_t c) { Append(&c, 1); }

    template <int M> bool Equals(const CountedStr<M>& o) const {
        return Length() == o.Length() && std::memcmp(ch, o.ch, size_t(Length())) == 0;
    }
    bool Equals(const char* z) const {
        size_t n = std::strlen(z);
        return size_t(Length()) == n && std::memcmp(ch, z, n) == 0;
    }
};

template <int N> CountedStr<N> MakeStr(const char* z) {
    CountedStr<N> s{};
    s.Set(z);
    return s;
}
