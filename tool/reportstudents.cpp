// The report's student sections: each student's runs and their review sheets.
#include "reportsections.h"

#include <charconv>
#include <cstring>
#include <map>

#include "runs.h"
#include "text.h"

namespace ktool::reportpage {

namespace {

// The cells of the results met, by the percentage a run keeps: a page's runs have few of
// them, each escaped and judged a number once, then put at a fixed size.
struct PercentCells {
    struct Entry {
        uint64_t bytes = 0;
        bool used = false;
        uint8_t size = 0, sortSize = 0; // of the escaped text, and of it as the sort key
        char text[48] = {};             // escaped: at most six bytes for each of seven
    };
    Entry entries[64];
    void Put(Page& h, const char (&percent)[sizeof ClassReport::RunSlot::percent]) {
        static_assert(sizeof percent == 8 && 6 * (sizeof percent - 1) <= sizeof Entry::text);
        uint64_t bytes = Word(percent);
        Entry& e = entries[(bytes * 0x9E3779B97F4A7C15u) >> 58];
        if (!e.used || e.bytes != bytes) {
            const char* end = html::Escaped(e.text, std::string_view(percent, strnlen(percent, 8)));
            e.size = uint8_t(end - e.text);
            e.sortSize = IsNumber(percent) ? e.size : 0;
            e.bytes = bytes;
            e.used = true;
        }
        char* at = h.Room(2 * sizeof e.text + 40);
        at = html::Copy(at, "<td class=\"num\" data-sort=\"");
        std::memcpy(at, e.text, sizeof e.text);
        at = html::Copy(at + e.sortSize, "\">");
        std::memcpy(at, e.text, sizeof e.text);
        h.Commit(html::Copy(at + e.size, "</td>"));
    }
};

// What the rows of a table of runs share: each test's cell, escaped once.
struct RunCells {
    std::vector<std::string> tests;
    PercentCells percents;
    explicit RunCells(const ClassReport& c) {
        for (const ClassReport::Test& t : c.tests) tests.push_back("<td>" + Html(t.name) + "</td>");
    }
};

// "7 of 9", sorted by the right answers.
void RightCell(Page& h, int right, int answered) {
    char* at = h.Room(64);
    at = html::Copy(at, "<td class=\"num\" data-sort=\"");
    at = std::to_chars(at, at + 12, right).ptr;
    at = html::Copy(at, "\">");
    at = std::to_chars(at, at + 12, right).ptr;
    at = html::Copy(at, " of ");
    at = std::to_chars(at, at + 12, answered).ptr;
    h.Commit(html::Copy(at, "</td>"));
}

void RunRow(Page& h, const ClassReport::RunSlot& r, long long n, RunCells& cells) {
    h << (r.abandoned ? "<tr class=\"abandoned\">" : "<tr>");
    NumCell(h, n);
    char date[16];
    DateTd(h, r.dated ? r.start.Text(date) : "");
    h << cells.tests[r.test];
    if (r.abandoned)
        h << "<td class=\"num\" data-sort=\"\">"
          << Text{EndingText(r.how, r.shown, r.questions, r.right, r.start.hour, r.start.minute)}
          << "</td>";
    else
        cells.percents.Put(h, r.percent);
    if (r.dated) {
        RightCell(h, r.right, r.answered);
        DurationCell(h, r.start.Time(), r.end.Time());
    } else {
        NumCell(h, "");
        NumCell(h, "");
    }
    h << "</tr>\n";
}

} // namespace

void StudentRuns(Page& h, const ClassReport& c, const std::vector<const Student*>& students,
                 const std::string& prefix, size_t firstNumber) {
    h << "<section class=\"students\">\n<h3>Each student's runs</h3>\n";
    size_t k = firstNumber;
    RunCells cells(c);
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
        c.Runs(*s, [&](const ClassReport::RunSlot& r) { RunRow(h, r, ++n, cells); });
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

// The rows of the review sheets, each made once and then copied: by the version's figures
// (or none), the question and the key pressed. A class has few versions and questions, and
// many students who got them wrong.
class ReviewRows {
  public:
    using ByQuestion = const QuestionLine* [51]; // the last line of each question
    ReviewRows()
        : scratch_([this](const char* p, size_t n) {
              made_.append(p, n);
              return true;
          }) {}
    const std::string& Of(const TestQuestions* t, const ByQuestion& byQuestion, int q, int key) {
        std::vector<std::string>& rows = rows_[t];
        if (rows.empty()) rows.resize(51 * 16);
        std::string& row = rows[size_t(q) * 16 + size_t(key & 15)];
        if (row.empty()) {
            Make(scratch_, byQuestion[q], q, key);
            scratch_.Finish();
            row.swap(made_);
            made_.clear();
        }
        return row;
    }

  private:
    static void Make(Page& h, const QuestionLine* line, int q, int key) {
        h << "<tr>";
        NumCell(h, q);
        Td(h, Text{line && !line->text.empty() ? line->text : "Question " + std::to_string(q)});
        ChoiceTd(h, line && !line->text.empty() ? line : nullptr, key);
        ChoiceTd(h, line && !line->text.empty() ? line : nullptr, line ? line->rightChoice : 0);
        h << "</tr>\n";
    }
    std::map<const TestQuestions*, std::vector<std::string>> rows_;
    std::string made_;
    Page scratch_;
};

void ReviewOfTest(Page& h, const ClassReport& c, const Student& s, uint16_t test,
                  const std::string& id, ReviewRows& rows) {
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
    ReviewRows::ByQuestion byQuestion = {};
    if (t)
        for (const QuestionLine& l : t->lines)
            if (l.question >= 1 && l.question <= 50) byQuestion[l.question] = &l;
    for (int q = 1; q <= 50; q++)
        if (cell.wrong >> (q - 1) & 1) h << rows.Of(t, byQuestion, q, cell.Key(q));
    TableEnd(h);
}

} // namespace

void ReviewSheets(Page& h, const ClassReport& c, const std::vector<const Student*>& students,
                  const std::string& prefix, size_t firstNumber) {
    bool any = false;
    size_t k = firstNumber;
    std::vector<uint16_t> order = TestsByName(c);
    ReviewRows rows;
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
                ReviewOfTest(h, c, *s, t, id + "-" + std::to_string(t + 1), rows);
        h << "</section>\n";
    }
}

} // namespace ktool::reportpage
