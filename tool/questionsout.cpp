// The question figures written out: the table for a terminal, CSV and JSON, and the texts
// the outputs share.
#include <cstdio>

#include "csv.h"
#include "questions.h"
#include "text.h"

namespace ktool {

std::string VersionText(const TestVersion& v) {
    char buf[64];
    // The CRC is padded to eight digits, so 0x1A2B prints as 00001A2B. The longest text is 33
    // characters (ten digits of size, 15 of wording, eight of CRC), so the buffer holds every
    // value.
    std::snprintf(buf, sizeof buf, "%u bytes, CRC-32 %08X", v.size, v.crc);
    return buf;
}

// Below zero stands for "no figure", as in the -1 of PercentRight and medianSeconds, so a question
// never answered gives an empty text. With 2 of 3 right the value is 66.67 and prints as "66.7". A
// figure that can really be negative must not go through here.
std::string OneDecimal(double value) {
    if (value < 0) return "";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", value);
    return buf;
}

// Absence is carried by the optional and not by the sign, because a discrimination or KR-20 below
// zero is a real result that has to be shown.
std::string ThreeDecimals(std::optional<double> value) {
    if (!value) return "";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", *value);
    // A small negative such as -0.0004 rounds to "-0.000"; its sign would suggest a negative
    // figure where three decimals show none.
    return std::string(buf) == "-0.000" ? "0.000" : buf;
}

// ---- Outputs ----------------------------------------------------------------------------

std::string FiguresText(const TestFigures& f) {
    std::string students = Plural(f.students, "student", "students");
    // This comes before the mean is formatted, since without students the mean is still its -1
    // default.
    if (f.students == 0) return "No completed run: no figures of the test.";
    char buf[160];
    std::snprintf(buf, sizeof buf, "mean %.2f of %d right", f.mean, f.questions);
    std::string out = "First completed runs of " + students + ": " + buf;
    if (!f.enough)
        return out + "; the spread, the reliability and the discrimination need at least " +
               std::to_string(StudentsForAnalysis) + " students.";
    // Read without a check: whoever sets enough must set sd too. Only kr20 and sem may be missing
    // from here on.
    std::snprintf(buf, sizeof buf, ", standard deviation %.2f", *f.sd);
    out += buf;
    // KR-20 divides by the variance of the scores, so equal scores leave it undefined; the
    // sentence ends here, and sem is not mentioned either.
    if (!f.kr20) return out + "; no reliability where every student has the same score.";
    out += ", reliability (KR-20) " + ThreeDecimals(f.kr20);
    if (f.sem) {
        std::snprintf(buf, sizeof buf, ", standard error of measurement %.2f", *f.sem);
        out += buf;
    }
    return out + ".";
}

namespace {

std::string Joined(const std::vector<std::string>& parts, const char* between) {
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : between) + p;
    return out;
}

// The wrong choice as number, text and count: choice 3 "dog" taken 5 times gives "3 dog (5)", or
// "3 (5)" where the text is not known. Empty when topWrong is 0.
std::string TopWrong(const QuestionLine& l) {
    if (!l.topWrong) return "";
    std::string s = std::to_string(l.topWrong);
    if (!l.topWrongText.empty()) s += " " + l.topWrongText;
    return s + " (" + std::to_string(l.topWrongCount) + ")";
}

const char* const WrongHeading = "Wrong choice most taken";
const char* const QuestionHeading = "Question";

std::string Heading(const TestQuestions& t) {
    std::string h = t.test + ".TST, " + Plural(t.Completed(), "completed run", "completed runs") +
                    ", " + Plural(t.abandoned, "run left early", "runs left early");
    if (!t.current) h += ", another version of the file (" + VersionText(t.version) + ")";
    if (!t.kept.empty()) h += t.changes.empty() ? ", kept" : ", kept: " + t.changes;
    return h;
}

} // namespace

namespace {

// The widths of the two text columns: as wide as their texts when the line fits, else the
// question's text first, with two thirds of the room at the least.
void TextWidths(const QuestionsReport& report, size_t room, size_t& wrong, size_t& question) {
    // The headings set the starting widths, so that short texts don't leave a column narrower than
    // its title while there is room.
    wrong = Columns(WrongHeading);
    question = Columns(QuestionHeading);
    for (const auto& t : report.tests)
        for (const auto& l : t.lines) {
            // Measured on the same text that the table prints, with the choice's number and count
            // included.
            wrong = std::max(wrong, Columns(TopWrong(l)));
            question = std::max(question, Columns(l.text));
        }
    if (wrong + question <= room) return;
    // With room 39, wrong 23 and question 30, the question gets max(39 - 23, 26) = 26 and the
    // wrong choice the remaining 13. A question of 20 beside a wrong choice of 30 keeps its 20 and
    // leaves 19. The test of room against wrong keeps the unsigned difference from wrapping, and
    // question never exceeds room, so the next subtraction can't wrap either.
    question = std::min(question, std::max(room > wrong ? room - wrong : 0, room * 2 / 3));
    wrong = room - question;
}

} // namespace

std::string QuestionsAsTable(const QuestionsReport& report, size_t width) {
    // "   #  Asked  Right  Right %  Median s  ", the wrong choice, two spaces, the question.
    constexpr size_t Figures = 39, Gap = 2;
    size_t wrong = 0, question = 0;
    // At 80 characters the texts share 39. At 41 or fewer they get 0 instead of a wrapped, huge
    // size.
    TextWidths(report, width > Figures + Gap ? width - Figures - Gap : 0, wrong, question);
    auto line = [&](std::string figures, const std::string& top, const std::string& text) {
        // The wrong choice is cut first and then padded, so the question starts at the same column
        // in each row.
        figures += Pad(Cut(top, wrong), wrong) + std::string(Gap, ' ') + Cut(text, question);
        while (figures.ends_with(' ')) figures.pop_back();
        // The last cut matters on a terminal narrower than the figures themselves, where text
        // columns of width 0 are not enough.
        return Cut(figures, width) + "\n";
    };
    std::string out;
    if (report.tests.empty()) out = "No answers recorded yet.\n";
    for (const auto& t : report.tests) {
        out +=
            (out.empty() ? "" : "\n") + Fold(Heading(t) + ", hardest question first", width) + "\n";
        // The heading is spaced by hand to the widths padded below: 4, 5, 5, 7 and 8, each
        // followed by two spaces, 39 in all. Change one and the other, and Figures, must follow.
        out += line("   #  Asked  Right  Right %  Median s  ", WrongHeading, QuestionHeading);
        for (const auto& l : t.lines)
            out += line(PadLeft(std::to_string(l.question), 4) + "  " +
                            PadLeft(std::to_string(l.asked), 5) + "  " +
                            PadLeft(std::to_string(l.right), 5) + "  " +
                            PadLeft(OneDecimal(l.PercentRight()), 7) + "  " +
                            PadLeft(OneDecimal(l.medianSeconds), 8) + "  ",
                        TopWrong(l), l.text);
        out += Fold(FiguresText(t.figures), width);
        for (const auto& l : t.lines)
            if (!l.flags.empty()) {
                out += Fold("Question " + std::to_string(l.question) + ": " + Joined(l.flags, ", "),
                            width);
            }
    }
    if (!report.notes.empty()) out += "\n";
    for (const auto& n : report.notes) out += Fold(n, width);
    return out;
}

std::string QuestionsAsCsv(const QuestionsReport& report, CsvStyle style) {
    CsvWriter csv(style);
    // The cells below are written by position: each row must give these 22 in this order, an empty
    // one where there is no value.
    csv.Row({"test",
             "question",
             "text",
             "asked",
             "right",
             "percent_right",
             "top_wrong_choice",
             "top_wrong_count",
             "median_seconds",
             "right_choice",
             "choice1_count",
             "choice2_count",
             "choice3_count",
             "choice4_count",
             "facility",
             "discrimination",
             "flags",
             "students",
             "test_mean",
             "test_sd",
             "kr20",
             "sem"});
    for (const auto& t : report.tests) {
        if (!t.current) continue; // the rows name no version; the notes say what is left out
        for (const auto& l : t.lines) {
            csv.Text(l.test).Integer(l.question).Text(l.text).Integer(l.asked).Integer(l.right);
            // The top_wrong_choice column takes the choice's text, while the JSON field of that
            // name holds its number.
            csv.Decimal(OneDecimal(l.PercentRight())).Text(l.topWrongText);
            csv.Integer(l.topWrongCount).Decimal(OneDecimal(l.medianSeconds));
            // 0 means that the right choice is unknown; an empty cell keeps it from being read as
            // a choice and the later columns in place.
            if (l.rightChoice)
                csv.Integer(l.rightChoice);
            else
                csv.Text("");
            for (size_t k = 1; k <= 4; k++) csv.Integer(l.chosen[k]);
            // The -1 for no facility is turned into an absent value first, or ThreeDecimals would
            // write "-1.000".
            csv.Decimal(ThreeDecimals(l.facility < 0 ? std::nullopt : std::optional(l.facility)));
            csv.Decimal(ThreeDecimals(l.discrimination)).Text(Joined(l.flags, "; "));
            // The test's own figures are repeated on each of its question rows.
            const TestFigures& f = t.figures;
            csv.Integer(f.students);
            csv.Decimal(ThreeDecimals(f.students ? std::optional(f.mean) : std::nullopt));
            csv.Decimal(ThreeDecimals(f.sd)).Decimal(ThreeDecimals(f.kr20));
            csv.Decimal(ThreeDecimals(f.sem));
            csv.EndRow();
        }
    }
    return csv.Str();
}

std::string QuestionsAsJson(const QuestionsReport& report, const std::string& folder) {
    // Two ways of saying "none" meet here: number takes the figures that use -1, figure the
    // optional ones. Both write null, because an empty text would leave the JSON without a value.
    auto number = [](double v) { return v < 0 ? std::string("null") : OneDecimal(v); };
    auto figure = [](std::optional<double> v) { return v ? ThreeDecimals(v) : "null"; };
    std::string out = "{\n  \"folder\": " + Json(folder) + ",\n  \"tests\": [";
    for (size_t i = 0; i < report.tests.size(); i++) {
        const TestQuestions& t = report.tests[i];
        // Unlike the CSV, versions other than the current one are written too, told apart by
        // current, size and crc32. The CRC is a decimal number here: 164AB84B in a heading is
        // 373995595.
        out += std::string(i ? "," : "") + "\n    {\"test\": " + Json(t.test) +
               ", \"current\": " + (t.current ? "true" : "false") +
               ", \"size\": " + std::to_string(t.version.size) +
               ", \"crc32\": " + std::to_string(t.version.crc) +
               ", \"runs\": " + std::to_string(t.runs) +
               ", \"runs_left_early\": " + std::to_string(t.abandoned) +
               ", \"students\": " + std::to_string(t.figures.students) + ", \"mean\": " +
               figure(t.figures.students ? std::optional(t.figures.mean) : std::nullopt) +
               ", \"sd\": " + figure(t.figures.sd) + ", \"kr20\": " + figure(t.figures.kr20) +
               ", \"sem\": " + figure(t.figures.sem) + ", \"questions\": [";
        for (size_t j = 0; j < t.lines.size(); j++) {
            const QuestionLine& l = t.lines[j];
            out +=
                std::string(j ? "," : "") + "\n      {\"question\": " + std::to_string(l.question) +
                ", \"text\": " + Json(l.text) + ", \"asked\": " + std::to_string(l.asked) +
                ", \"right\": " + std::to_string(l.right) +
                ", \"percent_right\": " + number(l.PercentRight()) +
                ", \"top_wrong_choice\": " + (l.topWrong ? std::to_string(l.topWrong) : "null") +
                ", \"top_wrong_text\": " + Json(l.topWrongText) +
                ", \"top_wrong_count\": " + std::to_string(l.topWrongCount) +
                ", \"median_seconds\": " + number(l.medianSeconds) +
                ", \"right_choice\": " + (l.rightChoice ? std::to_string(l.rightChoice) : "null") +
                ", \"choices\": [";
            // chosen is indexed by the choice itself, 1 to 4, but choices from 0, hence k beside k
            // - 1.
            for (size_t k = 1; k <= 4; k++)
                out += (k > 1 ? ", " : "") + std::string("{\"text\": ") + Json(l.choices[k - 1]) +
                       ", \"count\": " + std::to_string(l.chosen[k]) + "}";
            out += "], \"facility\": " +
                   figure(l.facility < 0 ? std::nullopt : std::optional(l.facility)) +
                   ", \"discrimination\": " + figure(l.discrimination) + ", \"flags\": [";
            for (size_t k = 0; k < l.flags.size(); k++) out += (k ? ", " : "") + Json(l.flags[k]);
            out += "]}";
        }
        out += "\n    ]}";
    }
    out += "\n  ],\n  \"notes\": [";
    for (size_t i = 0; i < report.notes.size(); i++)
        out += std::string(i ? "," : "") + "\n    " + Json(report.notes[i]);
    return out + "\n  ]\n}\n";
}

} // namespace ktool
