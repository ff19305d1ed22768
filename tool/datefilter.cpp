// --until and the note of what --since and --until left out together.
#include "commands/command.h"
#include "questions.h"
#include "runs.h"
#include "text.h"

namespace ktool {

OptionSpec UntilOption() {
    return {.name = "until",
            .value = "DATE",
            .help = "only runs started on DATE (YYYY-MM-DD) or earlier; the later ones are "
                    "counted apart"};
}

const char* const UntilProblem = "--until takes a date as YYYY-MM-DD";

// True when the option is absent, with until.until left as it was; false only for a date that does
// not parse.
bool ReadUntil(const Call& call, UntilFilter& until) {
    until.on = call.Has("until");
    return !until.on || ParseDate(call.Value("until"), until.until);
}

// Puts each run in exactly one counter and says whether it was kept. With the filter off nothing
// is counted, so the counts mean something only while on is set.
bool UntilFilter::Keep(const DateTime* start) {
    if (!on) return true;
    DateTime end = until;
    end.hour = 23;
    end.minute = 59;
    end.second = 60; // the clock reads 60 in a leap second, still of that day
    // A null start must be tested first, as the next test reads through it. A run at 23:59:59 on
    // the date is kept, one at 0:00:00 the next day is later.
    long long& counter = !start ? undated : start->Key() > end.Key() ? later : kept;
    counter++;
    return &counter == &kept;
}

std::string UntilFilter::Note(const char* one, const char* many, bool canBeUndated) const {
    std::string note = Plural(kept, one, many) + " until " + until.Date() +
                       "; left out: " + Plural(later, "later one", "later ones");
    if (canBeUndated) note += ", " + Plural(undated, "without a date", "without a date");
    return note;
}

std::string DatesNote(const SinceFilter& since, const UntilFilter& until, const char* one,
                      const char* many, bool canBeUndated) {
    if (!until.on) return since.Note(one, many, canBeUndated);
    if (!since.on) return until.Note(one, many, canBeUndated);
    // The kept count comes from until, the earlier and undated ones from since. They add up only
    // if since sees each run first and until gets just those that since kept.
    std::string note = Plural(until.kept, one, many) + " from " + since.since.Date() + " to " +
                       until.until.Date() +
                       "; left out: " + Plural(since.earlier, "earlier one", "earlier ones") +
                       ", " + Plural(until.later, "later one", "later ones");
    if (canBeUndated) note += ", " + Plural(since.undated, "without a date", "without a date");
    return note;
}

} // namespace ktool
