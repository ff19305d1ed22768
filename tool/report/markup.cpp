// The report page's markup helpers, and where a finished page goes.
#include "report/markup.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ktool {

std::string Html(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    html::Escape(text, [&out](std::string_view piece) { out += piece; });
    return out;
}

namespace html {

void TableStart(Page& h, const std::string& id) {
    h << "<table class=\"sortable\" id=\"" << id << "\">\n<caption class=\"visually\">";
}

void Columns(Page& h, std::initializer_list<Column> columns) {
    h << "</caption>\n<thead><tr>";
    for (const Column& c : columns)
        h << "<th scope=\"col\"" << (c.number ? " class=\"num\"" : "") << ">" << c.title << "</th>";
    h << "</tr></thead>\n<tbody>\n";
}

void TableEnd(Page& h) {
    h << "</tbody></table>\n";
}

void Td(Page& h, std::string_view markup) {
    h << "<td>" << markup << "</td>";
}
void Td(Page& h, Text text) {
    h << "<td>" << text << "</td>";
}

void Num(Page& h, std::string_view text, std::string_view sortKey) {
    h << "<td class=\"num\" data-sort=\"" << sortKey << "\">" << text << "</td>";
}
void Num(Page& h, std::string_view text) {
    Num(h, text, text);
}
void Num(Page& h, long long n) {
    Num(h, std::to_string(n));
}

void DateTd(Page& h, const std::string& date) {
    h << "<td data-sort=\"" << date << "\">" << (date.empty() ? "&#8212;" : date) << "</td>";
}

void Notes(Page& h, const std::vector<std::string>& lines) {
    if (lines.empty()) return;
    h << "<div class=\"notes\" role=\"note\"><ul>\n";
    for (const auto& l : lines) h << "<li>" << Text{l} << "</li>\n";
    h << "</ul></div>\n";
}

namespace {

bool WriteAll(int fd, const char* p, size_t n) {
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= size_t(w);
    }
    return true;
}

} // namespace

bool WriteTo(std::ostream& out, const std::function<bool(Page&)>& make) {
    Page page([&out](const char* p, size_t n) { return bool(out.write(p, std::streamsize(n))); });
    return make(page) && page.Finish() && out.flush();
}

WriteResult WriteAtomically(const std::string& path, const std::function<bool(Page&)>& make,
                            std::string& error) {
    std::string folder = FolderOf(path), base = BaseName(path);
    std::string same = FindDosName(folder, base);
    if (!same.empty() && same != base) {
        error = JoinPath(folder, same) +
                " stands under the same name for the program; rename or remove it first";
        return WriteResult::Failed;
    }
    std::string tmp = JoinPath(folder, ".keldrix-tool-XXXXXX");
    int fd = mkstemp(tmp.data());
    if (fd < 0) {
        error = "cannot create a file in " + folder + ": " + std::strerror(errno);
        return WriteResult::Failed;
    }
    mode_t mask = umask(0);
    umask(mask);
    Page page([fd](const char* p, size_t n) { return WriteAll(fd, p, n); });
    errno = 0;
    bool ok = fchmod(fd, 0666 & ~mask) == 0 && make(page) && page.Finish() && fsync(fd) == 0;
    int saved = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (ok && rename(tmp.c_str(), path.c_str()) != 0) {
        ok = false;
        saved = errno;
    }
    if (!ok) {
        unlink(tmp.c_str());
        error = saved ? std::strerror(saved) : "the page could not be made whole";
        return WriteResult::Failed;
    }
    if (int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY); dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return WriteResult::Written;
}

} // namespace html
} // namespace ktool
