// The status line on row 1, and the 12-hour clock and the start-up date on row 25.
#include <cstdio>

#include "screen/screen.h"

// Formats the date and the time and writes them, with the status text, through the cell writer.
// ShowClock reads the time anew at each call, while ShowStatusLine draws DateText as it was last
// set. ShowClock leaves Video.CellAttr at StatusAttr: ShowStatusLine relies on that for the date,
// and other callers must set their own colour before writing on.
StatusData Status;

static const char* const MonthNames[12] = {"January",   "February", "March",    "April",
                                           "May",       "June",     "July",     "August",
                                           "September", "October",  "November", "December"};

constexpr uint16_t StatusAttr = 0x1F00;

CountedStr<18> FormatDate() {
    DosDate d = DosGetDate();
    char text[40];
    std::snprintf(text, sizeof text, "%s %d, %.4d", MonthNames[(d.month - 1) % 12], d.day,
                  d.year % 10000);
    CountedStr<18> r{};
    // A September date with a two-digit day fills the 18 characters exactly.
    r.Set(text);
    return r;
}

void ShowClock() {
    DosTime t = DosGetTime();
    int hour = t.hour;
    // Noon stays 12 and is marked P; only later hours lose 12, so 13:05 shows as 1:05P.
    if (hour == 12) {
        Status.AmPm.Set("P");
    } else if (hour > 12) {
        hour -= 12;
        Status.AmPm.Set("P");
    } else {
        Status.AmPm.Set("A");
    }
    char text[16];
    std::snprintf(text, sizeof text, "%2d:%02d", hour % 100, t.minute % 100);
    CountedStr<6> clock{};
    clock.Set(text);
    clock.Append(Status.AmPm);
    Video.CellAttr = StatusAttr;
    GotoCell(14, 25);
    PutText(clock);
}

void ShowStatusLine() {
    Video.CellAttr = StatusAttr;
    GotoCell(1, 1);
    PutText(Status.StatusText);
    ShowClock();
    GotoCell(37, 25);
    PutText(Status.DateText);
    Video.CellAttr = Scheme.NormalAttr;
}
