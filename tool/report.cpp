// The class report's figures, gathered from a class folder's logs in one pass (the page that
// shows them is made in reportpage.cpp).
#include "report.h"

#include <algorithm>

#include "files.h"
#include "text.h"

namespace ktool {

namespace {

// Where one student's figures on one test go: found once for each pair, then by one look-up.
struct Slot {
    ClassReport::Student* student;
    ClassReport::Cell* cell;
    ClassReport::Distribution* distribution;
};
using Slots = std::unordered_map<std::string, Slot>; // by NameKey, a zero byte, the test

void AddRun(ClassReport& report, const ClassRun& run, std::string& key, Slots& slots) {
    const std::string& name = run.score ? run.score->student : run.answers->student;
    const std::string& test = run.score ? run.score->test : run.answers->test;
    key.clear();
    AppendNameKey(key, name);
    size_t nameLength = key.size();
    key += '\0';
    key += test;
    auto [at, fresh] = slots.try_emplace(key);
    if (fresh) {
        ClassReport::Student& st = report.students[key.substr(0, nameLength)];
        if (st.name.empty()) st.name = std::string(Trim(name));
        at->second = {&st, &st.tests[test], &report.tests[test]};
    }
    ClassReport::Student& s = *at->second.student;
    ClassReport::Cell& c = *at->second.cell;
    ClassReport::RunLine line;
    line.test = test;
    if (const AnswerRun* a = run.answers) {
        line.dated = true;
        line.start = a->start;
        line.end = a->end;
        if (run.score && a->start.Key() >= c.lastKey) {
            c.lastKey = a->start.Key();
            c.lastDate = a->start;
        }
        for (const auto& it : a->items) {
            line.right += it.right;
            line.answered += it.key != 0;
        }
        line.shown = int(a->items.size());
        line.questions = a->questionCount;
    }
    if (run.score) {
        line.percent = Trim(run.score->percentText);
        if (run.score->percent) {
            double p = *run.score->percent;
            c.runs++;
            c.best = std::max(c.best, p);
            c.last = p;
            ClassReport::Distribution& d = *at->second.distribution;
            d.bins[std::min(9, int(p) / 10)]++;
            d.runs++;
        }
    } else {
        c.leftEarly++;
        c.abandoned += run.answers->status == RunAbandoned;
        line.abandoned = true; // its test is listed, though no run of it may be completed
        line.ending = EndingText(*run.answers);
    }
    s.runs.push_back(std::move(line));
    if (s.runs.size() > RunsShownPerStudent) {
        s.runs.pop_front();
        s.earlier++;
    }
}

} // namespace

bool GatherClass(const std::string& folder, ClassReport& report, std::string& error,
                 SinceFilter since) {
    report.folder = folder;
    std::string scores = ScoreLogIn(folder), answers = AnswerLogIn(folder);
    if (scores.empty()) {
        error = "no score log " + JoinPath(folder, ScoreLogName) + "; 'keldrix-tool init " +
                folder + "' creates an empty one";
        return false;
    }
    if (since.on && answers.empty()) {
        error = SinceFilter::NoDates(folder);
        return false;
    }
    QuestionTally tally;
    std::string key;
    Slots slots;
    bool read = ReadClass(
        scores, answers,
        [&](const ClassRun& run) {
            if (!since.Keep(run.answers ? &run.answers->start : nullptr)) return;
            if (run.answers) tally.Add(*run.answers);
            AddRun(report, run, key, slots);
        },
        report.reading, error);
    if (since.on) report.reading.since = since.Note("run", "runs", true);
    report.questions = tally.Report(folder);
    return read;
}

} // namespace ktool
