// The report's student sections: each student's runs and their review sheets.
#include "reportsections.h"

#include <cstring>

#include "runs.h"
#include "text.h"

namespace ktool::reportpage {

namespace {

// Whether the percentage of the run before reads as a number: most runs repeat it.
struct LastPercent {
    char text[sizeof ClassReport::RunSlot::percent] = {};
    bool known = false, number = false;
    bool IsNumber(const char (&percent)[sizeof text]) {
        if (!known || std::memcmp(text, percent, sizeof text) != 0) {
            std::memcpy(text, percent, sizeof text);
            number = reportpage::IsNumber(percent);
            known = true;
        }
        return number;
    }
};

void RunRow(Page& h, const ClassReport& c, const ClassReport::RunSlot& r, long long n,
            LastPercent& last) {
    h << "<tr" << (r.abandoned ? " class=\"abandoned\"" : "") << ">";
    NumCell(h, n);
    char date[16];
    DateTd(h, r.dated ? r.start.Text(date) : "");
    Td(h, Text{c.tests[r.test].name});
    if (r.abandoned)
        h << "<td class=\"num\" data-sort=\"\">"
          << Text{EndingText(r.how, r.shown, r.questions, r.right, r.start.hour, r.start.minute)}
          << "</td>";
    else
        NumCell(h, Text{r.percent}, last.IsNumber(r.percent) ? r.percent : "");
    if (r.dated)
        h << "<td class=\"num\" data-sort=\"" << int(r.right) << "\">" << int(r.right) << " of "
          << int(r.answered) << "</td>";
    else
        NumCell(h, "");
    if (r.dated)
        DurationCell(h, r.start.Time(), r.end.Time());
    else
        NumCell(h, "");
    h << "</tr>\n";
}

} // namespace

void StudentRuns(Page& h, const ClassReport& c, const std::vector<const Student*>& students,
                 const std::string& prefix, size_t firstNumber) {
    h << "<section class=\"students\">\n<h3>Each student's runs</h3>\n";
    size_t k = firstNumber;
    LastPercent last;
    for (const Student* s : students) {
        h << "<h4>" << Text{s->name} << "</h4>\n";
        if (s->earlier)
            h << "<p>The latest " << s->kept << " runs; "
              << Plural(s->earlier, "earlier run is", "earlier runs are")
              << " left out (keldrix-tool scores lists every result).</p>\n";
        TableStart(h, prefix + "-student-" + std::to_string(++k));
        h << "Runs of " << Text{s->name} << " in time order";
        Columns(h, {{"#", true},
                    {"Started", false},
                    {"Test", false},
                    {"Result", true},
                    {"Right", true},
                    {"Time taken", true}});
        long long n = s->earlier;
        c.Runs(*s, [&](const ClassReport::RunSlot& r) { RunRow(h, c, r, ++n, last); });
        TableEnd(h);
    }
    h << "</section>\n";
}

namespace {

// The figures of the test version a review refers to, or null when none are known.
const TestQuestions* VersionOf(const ClassReport& c, const std::string& test, TestVersion v) {
    for (const TestQuestions& t : c.questions.tests)
        if (t.test == test && t.version == v) return &t;
    return nullptr;
}

void ReviewOfTest(Page& h, const ClassReport& c, const Student& s, uint16_t test,
                  const std::string& id) {
    const ClassReport::Cell& cell = s.tests[test];
    const std::string& name = c.tests[test].name;
    const TestQuestions* t = VersionOf(c, name, cell.reviewVersion);
    h << "<h5>" << Text{name} << "</h5>\n";
    if (cell.unseen) {
        h << "<p>The latest completed run has no answers record: nothing to review.</p>\n";
        return;
    }
    if (!cell.wrong) {
        h << "<p>Every question right in the latest completed run.</p>\n";
        return;
    }
    if (t && !t->current) h << "<p>Of another version of " << Text{name} << ".TST.</p>\n";
    TableStart(h, id);
    h << "Questions of " << Text{name} << " that " << Text{s.name}
      << " got wrong in the latest completed run";
    Columns(h,
            {{"#", true}, {"Question", false}, {"Their answer", false}, {"Right answer", false}});
    const QuestionLine* byQuestion[51] = {}; // the last line of each question
    if (t)
        for (const QuestionLine& l : t->lines)
            if (l.question >= 1 && l.question <= 50) byQuestion[l.question] = &l;
    for (int q = 1; q <= 50; q++) {
        if (!(cell.wrong >> (q - 1) & 1)) continue;
        const QuestionLine* line = byQuestion[q];
        h << "<tr>";
        NumCell(h, q);
        Td(h, Text{line && !line->text.empty() ? line->text : "Question " + std::to_string(q)});
        ChoiceTd(h, line && !line->text.empty() ? line : nullptr, cell.Key(q));
        ChoiceTd(h, line && !line->text.empty() ? line : nullptr, line ? line->rightChoice : 0);
        h << "</tr>\n";
    }
    TableEnd(h);
}

} // namespace

void ReviewSheets(Page& h, const ClassReport& c, const std::vector<const Student*>& students,
                  const std::string& prefix, size_t firstNumber) {
    bool any = false;
    size_t k = firstNumber;
    std::vector<uint16_t> order = TestsByName(c);
    for (const Student* s : students) {
        k++;
        bool has = false;
        for (const auto& cell : s->tests) has = has || cell.reviewed;
        if (!has) continue;
        if (!any) h << "<h3 class=\"reviews\">Review sheets</h3>\n";
        any = true;
        std::string id = prefix + "-review-" + std::to_string(k);
        h << "<section class=\"review\" id=\"" << id << "\">\n<h4>Review sheet: " << Text{s->name}
          << "</h4>\n";
        for (uint16_t t : order)
            if (t < s->tests.size() && s->tests[t].reviewed)
                ReviewOfTest(h, c, *s, t, id + "-" + std::to_string(t + 1));
        h << "</section>\n";
    }
}

} // namespace ktool::reportpage
