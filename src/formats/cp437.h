// Code page 437 <-> Unicode, for the terminal backend and the teacher's tool.
// Formats room: shared by the program and the tool; it includes nothing of either.
#pragma once

#include <cstdint>

// The Unicode code point of a code page 437 character (codes 1 to 31 and 127 as the PC's
// glyphs: 1 is U+263A, 127 is U+2302; 0 is U+0000).
uint16_t Cp437ToUnicode(uint8_t code);
// The code page 437 code of a code point, or -1 when the code page has no such character.
// Control characters other than those the glyph table names have no code (-1).
int UnicodeToCp437(uint32_t codePoint);
// The UTF-8 bytes of a code point; returns how many (1 to 4).
int EncodeUtf8(uint32_t codePoint, char out[4]);
