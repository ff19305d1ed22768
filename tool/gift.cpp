// GIFT read into drafts of questions, and tests written as GIFT.
#include "gift.h"

#include <initializer_list>

#include "text.h"

namespace ktool {

namespace {

// One character of a question block: escaped ones are text, never markup.
struct GiftChar {
    char c;
    bool literal;
    size_t line; // counted from 1
};
using GiftText = std::vector<GiftChar>;

constexpr std::string_view Specials = "~=#{}:\\";

// A block's lines joined with line breaks, its escapes resolved.
GiftText Unescape(const std::vector<std::string_view>& lines, size_t firstLine,
                  const std::vector<size_t>& kept) {
    GiftText t;
    for (size_t k : kept) {
        std::string_view l = lines[k];
        size_t line = firstLine + k;
        for (size_t i = 0; i < l.size(); i++) {
            char c = l[i];
            if (c == '\\' && i + 1 < l.size() &&
                (Specials.find(l[i + 1]) != std::string_view::npos || l[i + 1] == 'n')) {
                i++;
                t.push_back({l[i] == 'n' ? '\n' : l[i], true, line});
                continue;
            }
            t.push_back({c, false, line});
        }
        t.push_back({'\n', false, line});
    }
    return t;
}

bool Markup(const GiftText& t, size_t i, char c) {
    return i < t.size() && !t[i].literal && t[i].c == c;
}

size_t SkipSpace(const GiftText& t, size_t i, size_t end) {
    while (i < end && !t[i].literal && (t[i].c == ' ' || t[i].c == '\t' || t[i].c == '\n')) i++;
    return i;
}

size_t FindMarkup(const GiftText& t, size_t from, size_t end, char c) {
    for (size_t i = from; i < end; i++)
        if (Markup(t, i, c)) return i;
    return end;
}

// The text of t[from, to): line breaks as spaces (a question is one line on the screen),
// spaces off both ends.
std::string TextOf(const GiftText& t, size_t from, size_t to) {
    std::string s;
    for (size_t i = from; i < to; i++) s.push_back(t[i].c == '\n' ? ' ' : t[i].c);
    return std::string(Trim(s));
}

std::string LineOf(const GiftText& t, size_t i) {
    return "line " + std::to_string(t[i < t.size() ? i : t.size() - 1].line);
}

bool OneOf(const std::string& s, std::initializer_list<const char*> words) {
    std::string u = Upper(s);
    for (const char* w : words)
        if (u == w) return true;
    return false;
}

// A choice's weight right after its = or ~ (%50%, %-25%): its length, 0 when there is none.
size_t Weight(const GiftText& t, size_t from, size_t to, std::string& value) {
    if (!Markup(t, from, '%')) return 0;
    size_t i = from + 1;
    if (i < to && t[i].c == '-') i++;
    while (i < to && ((t[i].c >= '0' && t[i].c <= '9') || t[i].c == '.')) i++;
    if (i == from + 1 || !Markup(t, i, '%')) return 0;
    value = TextOf(t, from + 1, i);
    return i + 1 - from;
}

// The weights that a choice's = or ~ means already: the same as none.
const char* const RightWeight = "100";
const char* const WrongWeight = "0";

// A choice text that starts as a weight does needs one before it.
bool LooksWeighted(const std::string& text) {
    size_t i = text.size() > 1 && text[0] == '%' ? 1 : text.size();
    if (i < text.size() && text[i] == '-') i++;
    size_t digits = i;
    while (i < text.size() && ((text[i] >= '0' && text[i] <= '9') || text[i] == '.')) i++;
    return i > digits && i < text.size() && text[i] == '%';
}

const char* const OnlyMultipleChoice =
    "; a test holds multiple-choice questions only, {=right ~wrong ~wrong ~wrong}";

// The answers { } of a question other than multiple choice: the type's name, or nullptr.
const char* OtherType(const GiftText& t, size_t open, size_t close) {
    size_t first = SkipSpace(t, open + 1, close);
    if (first == close) return "an essay question ({} with nothing inside)";
    if (Markup(t, first, '#')) return "a numerical question ({#...})";
    std::string body = TextOf(t, first, FindMarkup(t, first, close, '#'));
    if (OneOf(body, {"T", "F", "TRUE", "FALSE"})) return "a true/false question";
    // Without a wrong choice (~) it is no multiple choice: = pairs with -> match, = answers
    // alone are the answers to type. A -> among choices is text.
    for (size_t i = first; i < close; i++)
        if (Markup(t, i, '~')) return nullptr;
    for (size_t i = first; i + 1 < close; i++)
        if (Markup(t, i, '-') && Markup(t, i + 1, '>')) return "a matching question (->)";
    return "a short-answer question (only = answers)";
}

// The problem at a character's line put with problems; false, for the caller to return.
bool Refuse(const GiftText& t, size_t at, const std::string& what,
            std::vector<std::string>& problems) {
    problems.push_back(LineOf(t, at) + ": " + what);
    return false;
}

// A title ::...:: at i stepped over, and the spaces after it.
bool SkipTitle(const GiftText& t, size_t& i, std::vector<std::string>& problems) {
    size_t end = t.size();
    if (!(Markup(t, i, ':') && Markup(t, i + 1, ':'))) return true;
    size_t close = i + 2;
    while (close + 1 < end && !(Markup(t, close, ':') && Markup(t, close + 1, ':'))) close++;
    if (close + 1 >= end) return Refuse(t, i, "the title ::...:: has no end", problems);
    i = SkipSpace(t, close + 2, end);
    return true;
}

// A format tag [PLAIN], [MOODLE], [HTML] or [MARKDOWN] at i stepped over.
bool SkipFormat(const GiftText& t, size_t& i, std::vector<std::string>& problems) {
    size_t end = t.size();
    if (!Markup(t, i, '[')) return true;
    size_t close = FindMarkup(t, i, end, ']');
    std::string tag = TextOf(t, i, close < end ? close + 1 : end);
    if (!OneOf(tag, {"[PLAIN]", "[MOODLE]", "[HTML]", "[MARKDOWN]"})) return true;
    i = close + 1;
    // HTML and Markdown are taken when they hold no markup: plain text as they are.
    std::string_view markup = OneOf(tag, {"[HTML]"})       ? "<&"
                              : OneOf(tag, {"[MARKDOWN]"}) ? "<&*`"
                                                           : "";
    for (size_t k = i; k < end; k++)
        if (!t[k].literal && markup.find(t[k].c) != std::string_view::npos)
            return Refuse(t, k,
                          tag + " text with markup (" + std::string(1, t[k].c) +
                              "); a test holds plain text only",
                          problems);
    return true;
}

// The answers { } after the question's text at i, ending the block, into open and close;
// false where there are none or they are no multiple choice.
bool FindAnswers(const GiftText& t, size_t i, size_t& open, size_t& close,
                 std::vector<std::string>& problems) {
    size_t end = t.size();
    open = FindMarkup(t, i, end, '{');
    if (open == end)
        return Refuse(t, i, "a description (no answers { })" + std::string(OnlyMultipleChoice),
                      problems);
    close = FindMarkup(t, open + 1, end, '}');
    if (close == end) return Refuse(t, open, "the answers' { has no }", problems);
    size_t after = SkipSpace(t, close + 1, end);
    if (after < end)
        return Refuse(t, after,
                      "text after the answers { } (a missing-word question)" +
                          std::string(OnlyMultipleChoice),
                      problems);
    if (const char* type = OtherType(t, open, close))
        return Refuse(t, open, std::string(type) + OnlyMultipleChoice, problems);
    return true;
}

// The choices between the answers' open and close into d: four, one of them right (=), with
// no weights but the plain ones and no feedback.
bool ReadChoices(const GiftText& t, size_t open, size_t close, Draft& d,
                 std::vector<std::string>& problems) {
    int choices = 0, right = 0;
    size_t k = SkipSpace(t, open + 1, close);
    if (!Markup(t, k, '=') && !Markup(t, k, '~'))
        return Refuse(t, k,
                      "the answers start with text; each choice starts with = (right) or ~ "
                      "(wrong)",
                      problems);
    while (k < close) {
        bool isRight = t[k].c == '=';
        size_t from = k + 1, to = from;
        while (to < close && !Markup(t, to, '=') && !Markup(t, to, '~')) to++;
        std::string weight;
        if (size_t w = Weight(t, from, to, weight)) {
            if (weight != (isRight ? RightWeight : WrongWeight))
                return Refuse(t, from,
                              "a weight (%" + weight +
                                  "%) on a choice; a test has one right choice and three wrong",
                              problems);
            from += w;
        }
        size_t feedback = FindMarkup(t, from, to, '#');
        if (feedback < to)
            return Refuse(t, feedback, "feedback (#...); a test shows none, remove it", problems);
        if (++choices <= 4) {
            std::string label = "choice " + std::to_string(choices);
            d.fields[choices] = SourceField{TextOf(t, from, to), LineOf(t, from), label, -1};
        }
        if (isRight) {
            right++;
            d.answer = choices;
        }
        k = to;
    }
    if (choices != 4 || right != 1)
        return Refuse(t, open,
                      std::to_string(choices) + " choices, " + std::to_string(right) +
                          " of them right (=); a question has four, one right",
                      problems);
    return true;
}

// One question block; false (and a problem) when it cannot go into a test.
bool GiftQuestion(const GiftText& t, Draft& d, std::vector<std::string>& problems) {
    size_t i = SkipSpace(t, 0, t.size()), open = 0, close = 0;
    std::string start = LineOf(t, i);
    if (!SkipTitle(t, i, problems) || !SkipFormat(t, i, problems) ||
        !FindAnswers(t, i, open, close, problems))
        return false;
    d.place = start;
    d.fields[0] = SourceField{TextOf(t, i, open), start, "question", -1};
    return ReadChoices(t, open, close, d, problems);
}

bool Comment(std::string_view line) {
    return Trim(line).substr(0, 2) == "//";
}

bool Category(std::string_view line) {
    return Trim(line).substr(0, 10) == "$CATEGORY:";
}

bool Blank(std::string_view line) {
    return Trim(line).empty();
}

void Escaped(std::string& out, const std::string& text) {
    for (char c : text) {
        if (Specials.find(c) != std::string_view::npos) out.push_back('\\');
        out.push_back(c);
    }
}

} // namespace

Source ReadGiftSource(std::string_view text) {
    Source src;
    std::vector<std::string_view> lines = SplitLines(text);
    for (size_t i = 0; i < lines.size();) {
        if (Blank(lines[i]) || Comment(lines[i]) || Category(lines[i])) {
            i++;
            continue;
        }
        // A question runs to the next blank line; comments inside it are left out.
        size_t first = i;
        std::vector<size_t> kept;
        for (; i < lines.size() && !Blank(lines[i]); i++)
            if (!Comment(lines[i])) kept.push_back(i - first);
        std::vector<std::string_view> block(lines.begin() + long(first), lines.begin() + long(i));
        Draft d;
        if (GiftQuestion(Unescape(block, first + 1, kept), d, src.problems))
            KeepDraft(src, std::move(d));
        else
            src.questions++;
    }
    return src;
}

std::string TestAsGift(const std::vector<TestEntry>& entries) {
    std::string out;
    for (size_t k = 0; k < entries.size(); k++) {
        const TestEntry& e = entries[k];
        if (k) out += "\n";
        std::string question = FieldText(e.Question);
        // A text that starts as a format tag, a comment or a category line would be read as
        // one: a format tag comes first.
        std::string_view q = question;
        if (q.starts_with("[") || q.starts_with("//") || q.starts_with("$CATEGORY:"))
            out += "[plain]";
        Escaped(out, question);
        out += " {\n";
        for (int j = 0; j < 4; j++) {
            bool right = e.Answer.len == 1 && e.Answer.ch[0] == '1' + j;
            std::string choice = FieldText(e.Choices[j]);
            out += right ? "=" : "~";
            if (LooksWeighted(choice))
                out += std::string("%") + (right ? RightWeight : WrongWeight) + "%";
            Escaped(out, choice);
            out += "\n";
        }
        out += "}\n";
    }
    return out;
}

bool LooksLikeGift(std::string_view text) {
    for (size_t i = text.find('{'); i != std::string_view::npos; i = text.find('{', i + 1)) {
        if (i > 0 && text[i - 1] == '\\') continue;
        size_t next = text.find_first_not_of(" \t\r\n", i + 1);
        if (next != std::string_view::npos && (text[next] == '=' || text[next] == '~')) return true;
    }
    return false;
}

} // namespace ktool
