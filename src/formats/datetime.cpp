// Dates as text for the tool's output, and the dates its options take.
#include "formats/datetime.h"

namespace ktool {

namespace {

// Keeps only the last two digits, as n / 10 % 10 drops the hundreds: 2026 gives "26", which Date
// uses for the year's second half.
std::string Two(int n) {
    return {char('0' + n / 10 % 10), char('0' + n % 10)};
}

} // namespace

long long DateTime::Key() const {
    // 100LL makes the whole sum long long; a 14-digit key such as 20261222174606 would overflow an
    // int.
    return ((((year * 100LL + month) * 100 + day) * 100 + hour) * 100 + minute) * 100 + second;
}

std::string DateTime::Date() const {
    return Two(year / 100) + Two(year) + "-" + Two(month) + "-" + Two(day);
}

std::string DateTime::Text() const {
    return Date() + " " + Two(hour) + ":" + Two(minute);
}

std::string DateTime::Iso() const {
    return Date() + "T" + Two(hour) + ":" + Two(minute) + ":" + Two(second);
}

bool ParseDate(std::string_view t, DateTime& date) {
    if (t.size() != 10 || t[4] != '-' || t[7] != '-') return false;
    for (size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
        if (t[i] < '0' || t[i] > '9') return false;
    auto num = [&](size_t at, size_t n) {
        int v = 0;
        for (size_t i = at; i < at + n; i++) v = v * 10 + (t[i] - '0');
        return v;
    };
    // Overwrites date even when the range check below then fails; a text of the wrong shape leaves
    // it untouched.
    date = {num(0, 4), num(5, 2), num(8, 2), 0, 0, 0};
    static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Testing the month first keeps the index into days within 0 to 11.
    return date.month >= 1 && date.month <= 12 && date.day >= 1 && date.day <= days[date.month - 1];
}

} // namespace ktool
