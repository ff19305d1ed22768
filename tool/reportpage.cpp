// The report pages. Everything a page needs is inside it: the style sheet, the charts as SVG
// and a small script that only adds sorting, so it opens offline, asks nothing of the
// network, and reads whole with scripts off. It goes out through an html::Page as it is made.
#include "reportpage.h"

#include <algorithm>

#include "reportsections.h"
#include "text.h"

namespace ktool {

// Made at build time from tool/report/report.css and report.js (tool/report/embed.cmake).
extern const unsigned char ReportStyle[], ReportScript[];
// The arrays are declared without a bound, so sizeof cannot tell their length and it has to come
// beside them.
extern const size_t ReportStyleSize, ReportScriptSize;

namespace {

using namespace reportpage;

// ---- Pages ------------------------------------------------------------------------------

std::string_view Embedded(const unsigned char* bytes, size_t size) {
    // A view of the bytes where they lie: nothing is copied, and no terminating null is needed.
    return {reinterpret_cast<const char*>(bytes), size};
}

// Leaves main open for the caller's sections; PageEnd closes it. The style sheet goes in as it is,
// because HTML does not decode entities inside a style element. 'unsafe-inline' is needed for the
// sheet, the script and the width set on each bar in ChoiceCell.
void PageStart(Page& h, const std::string& title, const std::string& heading,
               const std::string& made) {
    h << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         // Nothing may leave the page: no fonts, scripts, images or links to fetch.
         "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
         "style-src 'unsafe-inline'; script-src 'unsafe-inline'\">\n"
         "<title>"
      << Text{title} << "</title>\n<style>\n"
      << Embedded(ReportStyle, ReportStyleSize) << "</style>\n</head>\n<body>\n"
      << "<header>\n<h1>" << Text{heading} << "</h1>\n<p class=\"lead\">Made by keldrix-tool on "
      << Text{made}
      << " from each class folder's score log PLOXE.SCR, answers log PLOXE.ANS and "
         "test files.<span class=\"js-only\"> Click a column's title to sort its "
         "table.</span></p>\n</header>\n<main>\n";
}

// The script comes after main, so the tables are already there when it runs.
void PageEnd(Page& h) {
    h << "</main>\n<script>\n"
      << Embedded(ReportScript, ReportScriptSize) << "</script>\n</body>\n</html>\n";
}

// Class 3 gives "c3". The ids within a class's section start with this, which keeps those of
// several classes on one page apart.
std::string ClassPrefix(size_t index) {
    // Made by insert, where "c" + std::to_string(index) draws a false -Wrestrict from g++ 12.
    return std::to_string(index).insert(0, 1, 'c');
}

// Opens the section and leaves it open; the caller writes its end.
void ClassTitle(Page& h, const ClassReport& c, const std::string& prefix) {
    h << "<section class=\"class\" id=\"" << prefix << "\">\n<h2>Class folder <code>"
      << Text{c.folder} << "</code></h2>\n";
}

// One class whole, as a section of the one page.
void ClassSection(Page& h, const ClassReport& c, size_t index) {
    std::string prefix = ClassPrefix(index);
    ClassTitle(h, c, prefix);
    ClassHead(h, c, prefix, Summaries(c));
    // This way out has to close the section itself.
    if (c.students.empty()) {
        h << "<p>No runs recorded yet.</p>\n</section>\n";
        return;
    }
    std::vector<const Student*> students = Sorted(c);
    Overview(h, c, students, prefix + "-overview");
    Tests(h, c, prefix);
    // The last argument is the place of the first student given within the whole class. Here all
    // are given, so it is 0; WriteClassPages passes each page's own start.
    StudentRuns(h, c, students, prefix, 0);
    ReviewSheets(h, c, students, prefix, 0);
    h << "</section>\n";
}

std::string ReportTitle(const std::vector<std::string>& folders) {
    std::string title = "KELDRIX class report: ";
    for (size_t i = 0; i < folders.size(); i++) title += (i ? ", " : "") + folders[i];
    return title;
}

// Each class is gathered, written and let go before the next, so only one is held at a time. If
// gathering fails, the page stops without its end and false tells the caller to drop it:
// WriteAtomically then puts nothing in place, but a stream may already have received full buffers.
bool WritePage(const ReportSource& source, Page& h) {
    PageStart(h, ReportTitle(source.folders), "Class report", source.made);
    for (size_t i = 0; i < source.folders.size(); i++) {
        ClassReport c;
        if (!source.gather(i, c)) return false;
        ClassSection(h, c, i + 1);
    }
    PageEnd(h);
    return true;
}

// ---- A folder of pages ------------------------------------------------------------------

std::string ClassPage(size_t index) {
    return "class-" + std::to_string(index) + ".html";
}

// Both the file and the links to it take their name from here, so they cannot drift apart. Class
// and part count from 1: "class-2-students-3.html".
std::string StudentsPage(size_t index, size_t part) {
    return "class-" + std::to_string(index) + "-students-" + std::to_string(part) + ".html";
}

// What the index shows of a class once its pages are written.
struct ClassEntry {
    // Copies, because the ClassReport they come from is gone by the time the index is written.
    std::string folder, counts;
    std::vector<TestSummary> summary;
    std::vector<std::string> untaken;
};

WriteResult WriteOne(const std::string& path, const std::function<void(Page&)>& make,
                     std::vector<std::string>& written, std::string& error) {
    WriteResult r = html::WriteAtomically(
        path,
        [&](Page& h) {
            // make returns nothing, so a failed write shows up only later, when WriteAtomically
            // calls Finish on the page.
            make(h);
            return true;
        },
        error);
    // Only pages really put in place are listed; any other result goes back for the caller to stop
    // at.
    if (r == WriteResult::Written) written.push_back(path);
    return r;
}

// The links to a class's pages of students: "Students 1 to 500: Aaron to Bea".
void StudentsLinks(Page& h, const std::vector<const Student*>& students, size_t index) {
    h << "<h3>Students</h3>\n<ul class=\"pages\">\n";
    // from counts from 0 and to is one past the last, so from + 1 and to are the numbers as people
    // count. With 500 a page, 1200 students make 1 to 500, 501 to 1000 and 1001 to 1200. The loop
    // in WriteClassPages must cut the list the same way, or links and pages would not match.
    for (size_t from = 0, part = 1; from < students.size(); from += StudentsPerPage, part++) {
        size_t to = std::min(students.size(), from + StudentsPerPage);
        h << "<li><a href=\"" << StudentsPage(index, part) << "\">Students " << from + 1 << " to "
          << to << ": " << Text{students[from]->name} << " to " << Text{students[to - 1]->name}
          << "</a></li>\n";
    }
    h << "</ul>\n";
}

// Writes the class's own page, then one page for each share of its students. The lambdas refer to
// locals here, which is sound because WriteOne runs them before it returns.
WriteResult WriteClassPages(const std::string& folder, const ClassReport& c, size_t index,
                            const std::string& made, std::vector<std::string>& written,
                            std::string& error) {
    std::string prefix = ClassPrefix(index);
    std::vector<TestSummary> summary = Summaries(c);
    std::vector<const Student*> students = Sorted(c);
    std::string title = "KELDRIX class report: " + c.folder;
    WriteResult r = WriteOne(
        JoinPath(folder, ClassPage(index)),
        [&](Page& h) {
            PageStart(h, title, "Class report", made);
            h << "<p><a href=\"index.html\">All classes</a></p>\n";
            ClassTitle(h, c, prefix);
            ClassHead(h, c, prefix, summary);
            if (students.empty()) h << "<p>No runs recorded yet.</p>\n";
            Tests(h, c, prefix);
            if (!students.empty()) StudentsLinks(h, students, index);
            h << "</section>\n";
            PageEnd(h);
        },
        written, error);
    // Stops at the first page that was not written and returns its result. Without students it
    // does not run, and the class has its one page.
    for (size_t from = 0, part = 1; r == WriteResult::Written && from < students.size();
         from += StudentsPerPage, part++) {
        std::vector<const Student*> some(
            students.begin() + long(from),
            students.begin() + long(std::min(students.size(), from + StudentsPerPage)));
        r = WriteOne(
            JoinPath(folder, StudentsPage(index, part)),
            [&](Page& h) {
                PageStart(h,
                          title + ", students " + std::to_string(from + 1) + " to " +
                              std::to_string(from + some.size()),
                          "Class report", made);
                h << "<p><a href=\"" << ClassPage(index) << "\">The class</a> · <a "
                  << "href=\"index.html\">All classes</a></p>\n";
                ClassTitle(h, c, prefix);
                Overview(h, c, some, prefix + "-overview-" + std::to_string(part));
                // from lets numbering go on from the page before instead of starting again at each
                // page.
                StudentRuns(h, c, some, prefix, from);
                ReviewSheets(h, c, some, prefix, from);
                h << "</section>\n";
                PageEnd(h);
            },
            written, error);
    }
    return r;
}

} // namespace

// False when a class could not be gathered or the stream failed. What the stream took before that
// stays in it.
bool WriteReport(const ReportSource& source, std::ostream& out) {
    return html::WriteTo(out, [&](html::Page& page) { return WritePage(source, page); });
}

WriteResult WriteReportFile(const std::string& path, const ReportSource& source,
                            std::string& error) {
    return html::WriteAtomically(
        path, [&](html::Page& page) { return WritePage(source, page); }, error);
}

// The index goes last, so that it is written only once the pages it links to are in place. After a
// failure, written still names the pages that were finished before it.
WriteResult WriteReportFolder(const std::string& folder, const ReportSource& source,
                              std::vector<std::string>& written, std::string& error) {
    if (!MakeFolders(folder, error)) return WriteResult::Failed;
    std::vector<ClassEntry> entries;
    for (size_t i = 0; i < source.folders.size(); i++) {
        ClassReport c;
        if (!source.gather(i, c)) {
            // A failed gather comes back as Failed with an empty error, so no older message is
            // left standing.
            error = "";
            return WriteResult::Failed;
        }
        WriteResult r = WriteClassPages(folder, c, i + 1, source.made, written, error);
        if (r != WriteResult::Written) return r;
        ClassEntry e{c.folder, "", Summaries(c), c.untaken};
        // Made from the summary the entry now holds, so the index shows the same counts as the
        // class's own page.
        e.counts = CountsText(c, e.summary);
        entries.push_back(std::move(e));
    }
    return WriteOne(
        JoinPath(folder, "index.html"),
        [&](Page& h) {
            PageStart(h, ReportTitle(source.folders), "Class reports", source.made);
            for (size_t i = 0; i < entries.size(); i++) {
                const ClassEntry& e = entries[i];
                // Entries were added in the order of source.folders, so i + 1 is the number the
                // class's pages were written under and the link finds them.
                std::string prefix = ClassPrefix(i + 1);
                h << "<section class=\"class-summary\" id=\"" << prefix << "\">\n<h2><a href=\""
                  << ClassPage(i + 1) << "\">Class folder <code>" << Text{e.folder}
                  << "</code></a></h2>\n<p class=\"lead\">" << Text{e.counts} << "</p>\n";
                SummaryTable(h, e.summary, e.untaken, prefix + "-summary");
                LowList(h, e.summary);
                h << "</section>\n";
            }
            PageEnd(h);
        },
        written, error);
}

} // namespace ktool
