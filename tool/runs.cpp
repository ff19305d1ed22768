// The join of the two logs. The answers log holds a run from its first question on, so its
// completed runs lie in the order they started, not in the order their results were stored;
// each says how long the answers log was at its store, which puts the stores back in order.
// Along that order a score record number that goes back down (or comes again: a log numbers
// each record once) marks a score log begun anew: what lies before it belongs to an earlier
// log and is never joined.
#include "runs.h"

#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstring>

#include <algorithm>
#include <cstdio>

#include "files.h"
#include "formats/messages.h"
#include "formats/records.h"
#include "text.h"

namespace ktool {

namespace {

// A completed run's answers record: the result it names, when it was stored, where it lies.
struct Claim {
    uint32_t number;
    uint32_t order;
    long long index; // from 0
};

// The result's percentage as the run's answers give it, as the program writes it.
std::string PercentOf(const AnswerRun& a) {
    int right = 0;
    for (const AnsweredItem& it : a.items) right += it.right;
    long h = PercentHundredths(right, int(a.items.size()));
    char text[32];
    std::snprintf(text, sizeof text, "%ld.%02ld", h / 100, h % 100);
    return text;
}

bool Fits(const AnswerRun& a, const ScoreRow& r) {
    return !a.LeftEarly() && a.scoreRecord == uint32_t(r.record) && a.student == r.student &&
           a.test == r.test && PercentOf(a) == Trim(r.percentText);
}

std::string FileIn(const std::string& folder, const char* name) {
    std::string found = FindDosName(folder, name);
    return found.empty() ? "" : JoinPath(folder, found);
}

// The first pass over the answers log: the runs left early counted, and the completed runs'
// claims of the current score log, sorted by the number they name (of two with one number,
// the later store only). Claims of an earlier log are counted.
bool ReadClaims(const std::string& path, std::vector<Claim>& claims,
                std::vector<long long>& leftEarly, ClassReading& reading, std::string& error) {
    AnswerReader answers;
    if (!answers.Open(path, error)) return false;
    while (const AnswerRun* a = answers.Next()) {
        if (a->LeftEarly()) {
            reading.leftEarly.Add(*a);
            leftEarly.push_back(a->number - 1);
            continue;
        }
        uint32_t order = a->logRecordsAtStore ? a->logRecordsAtStore : uint32_t(a->number);
        claims.push_back({a->scoreRecord, order, a->number - 1});
    }
    reading.unmatched = (long long)claims.size(); // less those joined, once joined
    reading.answers = answers.Reading();
    std::stable_sort(claims.begin(), claims.end(), [](const Claim& x, const Claim& y) {
        return x.order != y.order ? x.order < y.order : x.number < y.number;
    });
    size_t current = 0;
    for (size_t i = 1; i < claims.size(); i++)
        if (claims[i].number <= claims[i - 1].number) current = i;
    reading.earlierLog = (long long)current;
    claims.erase(claims.begin(), claims.begin() + long(current));
    std::stable_sort(claims.begin(), claims.end(),
                     [](const Claim& x, const Claim& y) { return x.number < y.number; });
    auto last = std::unique(claims.rbegin(), claims.rend(),
                            [](const Claim& x, const Claim& y) { return x.number == y.number; });
    claims.erase(claims.begin(), last.base());
    return true;
}

// "SIGTERM", or "signal 77" for one without a name.
std::string SignalName(int sig) {
    const char* name = sigabbrev_np(sig);
    return name ? std::string("SIG") + name : "signal " + std::to_string(sig);
}

// One record of the answers log read at its place; false when it cannot be read or decoded.
bool ReadAnswerAt(int fd, long long index, AnswerRun& run) {
    uint8_t bytes[AnswerRecordSize];
    off_t at = off_t(index) * AnswerRecordSize;
    if (pread(fd, bytes, sizeof bytes, at) != ssize_t(sizeof bytes)) return false;
    run.number = index + 1;
    return DecodeAnswerRecord(bytes, run).empty();
}

} // namespace

RunEnd RunEnd::Of(const AnswerRun& a) {
    RunEnd e;
    e.status = a.status;
    e.ending = a.ending;
    e.signalNo = a.signalNo;
    e.endedAt = a.endedAt;
    e.storeCode = a.storeCode;
    return e;
}

std::string EndingText(const AnswerRun& a) {
    int right = 0;
    for (const AnsweredItem& it : a.items) right += it.right;
    return EndingText(RunEnd::Of(a), int(a.items.size()), a.questionCount, right, a.start.hour,
                      a.start.minute);
}

std::string EndingText(const RunEnd& a, int shown, int questions, int right, int startHour,
                       int startMinute) {
    std::string at = "at question " + std::to_string(shown) + " of " + std::to_string(questions);
    switch (a.status) {
    case RunCompleted:
        return "";
    case RunAbandoned:
        return "Esc " + at;
    case RunInProgress: {
        char hm[8];
        std::snprintf(hm, sizeof hm, "%02d:%02d", startHour, startMinute);
        return std::string("started ") + hm + ", never finished";
    }
    case RunNotStored: {
        std::string message = MessageText(int16_t(a.storeCode));
        if (!message.empty()) message[0] = char(std::tolower((unsigned char)message[0]));
        return "result not stored: " + message;
    }
    default:
        break;
    }
    std::string how = a.ending == EndBreakKey ? "Ctrl+C"
                      : a.ending == EndSignal ? SignalName(a.signalNo)
                                              : "terminal closed";
    if (a.endedAt == AtRating) {
        long h = PercentHundredths(right, shown);
        char percent[32];
        std::snprintf(percent, sizeof percent, "%ld.%02ld", h / 100, h % 100);
        return how + " at the rating: " + percent + ", not stored";
    }
    return how + " " + at;
}

std::string ScoreLogIn(const std::string& folder) {
    return FileIn(folder, ScoreLogName);
}

std::string AnswerLogIn(const std::string& folder) {
    return FileIn(folder, AnswerLogName);
}

std::vector<std::string> ClassReading::Notes() const {
    std::vector<std::string> notes;
    if (!answersLog) return notes;
    if (withoutAnswers)
        notes.push_back(Plural(withoutAnswers, "result has", "results have") +
                        " no answers record (no date)");
    if (earlierLog)
        notes.push_back(Plural(earlierLog, "answers record is", "answers records are") +
                        " of an earlier score log (the record numbers begin again); never joined");
    if (long long other = unmatched - earlierLog)
        notes.push_back(Plural(other, "answers record of a completed run fits",
                               "answers records of completed runs fit") +
                        " no result: another student, test or percentage, or no such record; "
                        "never joined");
    if (answers.damaged)
        notes.push_back(
            Plural(answers.damaged, "damaged answers record", "damaged answers records") +
            " skipped");
    if (!since.empty()) notes.push_back(since);
    return notes;
}

std::vector<std::string> ClassReading::ScoresNotes() const {
    std::vector<std::string> notes = Notes();
    if (leftEarly.all) notes.push_back(leftEarly.Line() + ", none of them a result");
    return notes;
}

void LeftEarlyCounts::Add(const AnswerRun& a) {
    all++;
    if (a.status == RunAbandoned)
        abandoned++;
    else if (a.status == RunInProgress)
        unfinished++;
    else if (a.status == RunNotStored)
        notStored++;
    else if (a.ending == EndBreakKey)
        breakKey++;
    else if (a.ending == EndSignal)
        signalled++;
    else
        terminalGone++;
}

std::string LeftEarlyCounts::Line() const {
    if (!all) return "";
    std::string how;
    auto add = [&](long long n, const char* what) {
        if (n) how += (how.empty() ? "" : ", ") + std::to_string(n) + " " + what;
    };
    add(abandoned, "with Esc");
    add(breakKey, "by Ctrl+C");
    add(signalled, "by a signal");
    add(terminalGone, "by the terminal closing");
    add(notStored, "with the result not stored");
    add(unfinished, "never finished");
    return Plural(all, "run left early", "runs left early") + " (" + how + ")";
}

bool SinceFilter::Keep(const DateTime* start) {
    if (!on) return true;
    long long& counter = !start ? undated : start->Key() < since.Key() ? earlier : kept;
    counter++;
    return &counter == &kept;
}

std::string SinceFilter::Note(const char* one, const char* many, bool canBeUndated) const {
    std::string note = Plural(kept, one, many) + " since " + since.Date() +
                       "; left out: " + Plural(earlier, "earlier one", "earlier ones");
    if (canBeUndated) note += ", " + Plural(undated, "without a date", "without a date");
    return note;
}

std::string SinceFilter::NoDates(const std::string& folder, const char* option) {
    return std::string(option) + " needs the dates of the answers log " +
           JoinPath(folder, AnswerLogName) + ", and there is none";
}

std::vector<std::string> ClassReading::Problems() const {
    std::vector<std::string> all = scoreProblems;
    all.insert(all.end(), answers.problems.begin(), answers.problems.end());
    return all;
}

bool ReadClass(const std::string& scorePath, const std::string& answersPath,
               const std::function<void(const ClassRun&)>& each, ClassReading& reading,
               std::string& error) {
    RecordStream scores(sizeof(ScoreRecord));
    if (!OpenRecordFile(scores, scorePath, error)) {
        error = "cannot read " + scorePath + ": " + error;
        return false;
    }
    reading.answersLog = !answersPath.empty();
    std::vector<Claim> claims;
    std::vector<long long> leftEarly; // where the runs left early lie, in the log's order
    int at = -1; // the answers log again, for the records of the runs that are shown
    if (reading.answersLog) {
        if (!ReadClaims(answersPath, claims, leftEarly, reading, error) ||
            (at = OpenRegularFile(answersPath, error, nullptr)) < 0) {
            error = "cannot read " + answersPath + ": " + error;
            return false;
        }
    }
    // The runs left early that started before the run of answers record index.
    AnswerRun left;
    size_t nextLeft = 0;
    auto flush = [&](long long index) {
        for (; nextLeft < leftEarly.size() && leftEarly[nextLeft] < index; nextLeft++)
            if (ReadAnswerAt(at, leftEarly[nextLeft], left) && left.LeftEarly())
                each({nullptr, &left});
    };
    AnswerRun named;
    long long k = 0, joined = 0;
    while (const uint8_t* bytes = scores.Next()) {
        ScoreRow row = DecodeScoreRecord(bytes, int(++k), reading.scoreProblems);
        auto claim = std::lower_bound(claims.begin(), claims.end(), uint32_t(k),
                                      [](const Claim& c, uint32_t n) { return c.number < n; });
        const AnswerRun* fit = nullptr;
        if (claim != claims.end() && claim->number == k && ReadAnswerAt(at, claim->index, named) &&
            Fits(named, row)) {
            fit = &named;
            joined++;
            flush(claim->index);
        }
        if (!fit) reading.withoutAnswers++;
        each({&row, fit});
    }
    flush(LLONG_MAX);
    if (at >= 0) close(at);
    reading.results = k;
    reading.unmatched -= joined;
    if (!scores.Error().empty()) reading.scoreProblems.push_back("read error: " + scores.Error());
    if (scores.TailBytes())
        reading.scoreProblems.push_back(PartialScoreTail(scores.TailBytes(), size_t(k)));
    return true;
}

bool WriteClassScores(const std::string& file, const std::string& answers, SinceFilter& since,
                      ScoresWriter& writer, ClassReading& reading, std::string& error) {
    auto each = [&](const ClassRun& run) {
        if (!run.score) {
            const AnswerRun& a = *run.answers;
            if (since.on && a.start.Key() < since.since.Key()) return;
            if (reading.leftEarlyLines.size() == MaxLeftEarlyLines)
                reading.leftEarlyLines.erase(reading.leftEarlyLines.begin());
            reading.leftEarlyLines.push_back(a.start.Text() + "  " + a.student + "  " + a.test +
                                             "  " + EndingText(a));
            return;
        }
        const DateTime* start = run.answers ? &run.answers->start : nullptr;
        if (since.Keep(start)) writer.Add(*run.score, start);
    };
    if (!ReadClass(file, answers, each, reading, error)) return false;
    if (since.on) reading.since = since.Note("result", "results", true);
    writer.Finish(reading.ScoresNotes(), reading.Problems());
    return true;
}

} // namespace ktool
