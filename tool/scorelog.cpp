// Score records are 62 bytes each; a log cut short by a failed write ends in a partial one.
#include "scorelog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include "csv.h"
#include "quiz/quiz.h"
#include "testfile.h"
#include "text.h"

namespace ktool {

namespace {

std::string Num(long long n) {
    return std::to_string(n);
}

template <int N>
std::string Field(const CountedStr<N>& s, const std::string& record, const char* what,
                  std::vector<std::string>& problems) {
    if (s.len > N) problems.push_back(record + ": " + LengthProblem(s.len, N, what));
    return FieldText(s);
}

// " 75.00" or "100.00": digits, a point, two digits, 0 to 100.
std::optional<double> ParsePercent(std::string_view text) {
    std::string t(Trim(text));
    size_t dot = t.find('.');
    if (dot == 0 || dot == std::string::npos || t.size() - dot != 3) return std::nullopt;
    for (size_t i = 0; i < t.size(); i++)
        if (i != dot && (t[i] < '0' || t[i] > '9')) return std::nullopt;
    double v = std::strtod(t.c_str(), nullptr);
    if (v > 100.0) return std::nullopt;
    return v;
}

std::string Pad(const std::string& s, size_t width) {
    size_t chars = 0; // UTF-8 characters, each one column on a terminal here
    for (char c : s)
        if ((uint8_t(c) & 0xC0) != 0x80) chars++;
    return chars >= width ? s : s + std::string(width - chars, ' ');
}

std::string PadLeft(const std::string& s, size_t width) {
    return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

std::string Json(const std::string& s) {
    std::string r = "\"";
    auto code = [&](unsigned u) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\u%04x", u);
        r += buf;
    };
    for (size_t i = 0; i < s.size(); i++) {
        uint8_t c = uint8_t(s[i]);
        uint8_t next = i + 1 < s.size() ? uint8_t(s[i + 1]) : 0;
        if (c == '"' || c == '\\') {
            r += '\\';
            r += char(c);
        } else if (c < 0x20 || c == 0x7F) {
            code(c);
        } else if (c == 0xC2 && next >= 0x80 && next < 0xA0) { // a C1 control in UTF-8
            code(next);
            i++;
        } else {
            r += char(c);
        }
    }
    return r + "\"";
}

std::string JsonNumber(double v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

} // namespace

ScoreLog ReadScoreLog(std::string_view bytes) {
    ScoreLog log;
    size_t whole = bytes.size() / sizeof(ScoreRecord);
    size_t rest = bytes.size() % sizeof(ScoreRecord);
    for (size_t k = 0; k < whole; k++) {
        ScoreRecord r;
        std::memcpy(&r, bytes.data() + k * sizeof r, sizeof r);
        std::string record = "record " + Num(long(k + 1));
        ScoreRow row{int(k + 1),
                     Field(r.StudentName, record, "the student name", log.problems),
                     Field(r.TestName, record, "the test name", log.problems),
                     Field(r.Kind, record, "the kind", log.problems),
                     Field(r.Percent, record, "the percentage", log.problems),
                     std::nullopt};
        if (row.kind != "TST*")
            log.problems.push_back(record + ": the kind is \"" + row.kind +
                                   "\", not the \"TST*\" the program writes");
        row.percent = ParsePercent(row.percentText);
        if (!row.percent)
            log.problems.push_back(record + ": the percentage \"" + row.percentText +
                                   "\" is no percentage; left out of the summary");
        log.rows.push_back(std::move(row));
    }
    if (rest)
        log.problems.push_back("the last " + Num(long(rest)) + " bytes are a partial record (" +
                               Num(long(rest)) + " of 62 bytes, after record " + Num(long(whole)) +
                               "), not a result: a write was cut short");
    return log;
}

std::string NotAScoreLog(std::string_view bytes) {
    constexpr size_t KindAt = 50, Looked = 8;
    size_t whole = bytes.size() / sizeof(ScoreRecord);
    if (whole == 0 && (bytes.empty() || uint8_t(bytes[0]) == 40)) return "";
    for (size_t k = 0; k < whole && k < Looked; k++)
        if (bytes.substr(k * sizeof(ScoreRecord) + KindAt, 5) == "\x04TST*") return "";
    TestFileCheck test = CheckTestFile(bytes);
    if (test.problems.empty())
        return "it looks like a test file of " + Num(long(test.entries.size())) +
               " questions ('keldrix-tool show' lists it)";
    if (IsUtf8Text(bytes)) return "it looks like text (a CSV or Aiken source?)";
    return "its first record has not the shape of a score record (the length byte 40 of a "
           "student name, the kind \"TST*\")";
}

std::vector<ScoreSummary> Summarize(const ScoreLog& log) {
    struct Acc {
        int runs = 0;
        double best = -1, last = 0;
        std::string bestText, lastText;
    };
    std::map<std::pair<std::string, std::string>, Acc> acc;
    for (const auto& row : log.rows) {
        if (!row.percent) continue;
        Acc& a = acc[{row.student, row.test}];
        a.runs++;
        std::string text(Trim(row.percentText));
        if (*row.percent > a.best) {
            a.best = *row.percent;
            a.bestText = text;
        }
        a.lastText = text;
        a.last = *row.percent;
    }
    std::vector<ScoreSummary> out;
    for (const auto& [key, a] : acc)
        out.push_back({key.first, key.second, a.runs, a.bestText, a.lastText, a.best, a.last});
    return out;
}

std::string ScoresAsTable(const ScoreLog& log, const std::string& title) {
    size_t n = log.rows.size();
    std::string out = title + ": " + Num(long(n)) + (n == 1 ? " result" : " results") + "\n";
    if (n == 0) return out;
    out += "\n   #  " + Pad("Student", 40) + "  Test      Percent\n";
    for (const auto& r : log.rows)
        out += PadLeft(Num(r.record), 4) + "  " + Pad(r.student, 40) + "  " + Pad(r.test, 8) +
               "  " + PadLeft(std::string(Trim(r.percentText)), 7) + "\n";
    out += "\nSummary per student and test\n\n      " + Pad("Student", 40) +
           "  Test      Runs     Best     Last\n";
    for (const auto& s : Summarize(log))
        out += "      " + Pad(s.student, 40) + "  " + Pad(s.test, 8) + "  " +
               PadLeft(Num(s.runs), 4) + "  " + PadLeft(s.best, 7) + "  " + PadLeft(s.last, 7) +
               "\n";
    return out;
}

std::string ScoresAsCsv(const ScoreLog& log, bool summary, CsvStyle style) {
    CsvWriter csv(style);
    if (summary) {
        csv.Row({"student", "test", "runs", "best", "last"});
        for (const auto& s : Summarize(log)) {
            csv.Text(s.student).Text(s.test).Integer(s.runs).Decimal(s.best).Decimal(s.last);
            csv.EndRow();
        }
        return csv.Str();
    }
    csv.Row({"record", "student", "test", "percent"});
    for (const auto& r : log.rows) {
        csv.Integer(r.record).Text(r.student).Text(r.test).Decimal(Trim(r.percentText));
        csv.EndRow();
    }
    return csv.Str();
}

std::string ScoresAsJson(const ScoreLog& log, const std::string& file) {
    std::string out = "{\n  \"file\": " + Json(file) + ",\n  \"results\": [";
    for (size_t i = 0; i < log.rows.size(); i++) {
        const ScoreRow& r = log.rows[i];
        out += std::string(i ? "," : "") + "\n    {\"record\": " + Num(r.record) +
               ", \"student\": " + Json(r.student) + ", \"test\": " + Json(r.test) +
               ", \"percent\": " + (r.percent ? JsonNumber(*r.percent) : "null") + "}";
    }
    out += "\n  ],\n  \"summary\": [";
    auto summary = Summarize(log);
    for (size_t i = 0; i < summary.size(); i++) {
        const ScoreSummary& s = summary[i];
        out += std::string(i ? "," : "") + "\n    {\"student\": " + Json(s.student) +
               ", \"test\": " + Json(s.test) + ", \"runs\": " + Num(s.runs) +
               ", \"best\": " + JsonNumber(s.bestValue) + ", \"last\": " + JsonNumber(s.lastValue) +
               "}";
    }
    out += "\n  ],\n  \"problems\": [";
    for (size_t i = 0; i < log.problems.size(); i++)
        out += std::string(i ? "," : "") + "\n    " + Json(log.problems[i]);
    return out + "\n  ]\n}\n";
}

} // namespace ktool
