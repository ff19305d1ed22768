// A local date and time as the logs' records hold it, for the tool's reading of the logs (in
// the tool's namespace).
// Formats room: shared by the program and the tool; it includes nothing of either.
#pragma once

#include <string>
#include <string_view>

namespace ktool {

// The numbers as the record holds them.
struct DateTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    long long Key() const;    // YYYYMMDDhhmmss, for comparing
    std::string Date() const; // "2026-12-22"
    std::string Text() const; // "2026-12-22 17:46"
    std::string Iso() const;  // "2026-12-22T17:46:06"
};

// "YYYY-MM-DD" read into a date at midnight; false when it is no such date.
bool ParseDate(std::string_view text, DateTime& date);

} // namespace ktool
