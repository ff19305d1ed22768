// DOS names on drive C:: parsing the names and search patterns the program passes, deciding
// which host files are on the drive, and matching under the DOS wildcard rules. Pure text
// work; the host folder is reached only in platform/dosfile.cpp.
// Formats room: shared by the program and the tool; it includes nothing of either.
//
// A DOS name is 1 to 8 characters, optionally a dot and 1 to 3 more, from the letters, the
// digits and ! # $ % & ' ( ) - @ ^ _ ` { } ~ (ASCII only; letters count without case).
#pragma once

#include <cstdint>

constexpr int DosNameSize = 13;     // "BASENAME.EXT" and its zero
constexpr int DosTemplateSize = 11; // base padded to 8, extension padded to 3, as in an FCB

// A name as the program passes it: an optional "C:\", "C:" or "\" before an 8.3 name (a
// trailing dot with no extension is allowed, as DOS allows it). Gives 0 and the upper-case
// name, or the DOS code of the refusal: 3 for another drive, a folder path, "." or "..", or
// nothing after the prefix; 2 for a wildcard, a character DOS refuses or an overlong part.
uint8_t ParseDosName(const char* path, char name[DosNameSize]);

// A search pattern, parsed as ParseDosName does but with "?" and "*" allowed: gives 0 and the
// 11-character template ("*" fills the rest of its part with "?"), or 2 or 3 as above.
uint8_t ParseDosPattern(const char* path, char tmpl[DosTemplateSize]);

// Whether a host file name is on the drive: a valid 8.3 name in any case, written without a
// trailing dot. Gives its upper-case DOS name.
bool HostNameToDos(const char* host, char name[DosNameSize]);

// Whether an upper-case DOS name matches a template: each "?" matches one character, or the
// padding after a shorter part, so "?" matches none at the end of a part.
bool MatchesTemplate(const char tmpl[DosTemplateSize], const char* name);
