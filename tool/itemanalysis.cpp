// The item analysis of right/wrong answers: facility, discrimination, and the test's mean,
// spread and reliability (KR-20) with its standard error; and the flags of weak questions.
#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

#include "questions.h"

namespace ktool {

TestFigures AnalyseItems(const std::vector<uint64_t>& rows, int questions,
                         std::vector<QuestionLine*>& byQuestion) {
    TestFigures f;
    f.students = (long long)rows.size();
    f.questions = questions;
    f.enough = f.students >= StudentsForAnalysis && questions >= 2;
    if (rows.empty() || questions < 1) return f;
    const uint64_t all = questions >= 64 ? ~uint64_t(0) : (uint64_t(1) << questions) - 1;
    const double n = double(rows.size());
    // Each student's total, counted once for the test and for every question below.
    std::vector<double> totals(rows.size());
    double sum = 0, squares = 0;
    for (size_t i = 0; i < rows.size(); i++) {
        double x = totals[i] = std::popcount(rows[i] & all);
        sum += x;
        squares += x * x;
    }
    f.mean = sum / n;
    double variance = std::max(0.0, squares / n - f.mean * f.mean); // of the students' totals
    double pq = 0;
    for (int q = 0; q < questions; q++) {
        // Sums over the students of the question (x, 0 or 1) and of the rest of the test (y).
        double sx = 0, sy = 0, syy = 0, sxy = 0;
        for (size_t i = 0; i < rows.size(); i++) {
            double x = double((rows[i] >> q) & 1), y = totals[i] - x;
            sx += x;
            sy += y;
            syy += y * y;
            sxy += x * y;
        }
        double p = sx / n;
        pq += p * (1 - p);
        QuestionLine* line = size_t(q) < byQuestion.size() ? byQuestion[size_t(q)] : nullptr;
        if (!line) continue;
        line->facility = p;
        double vx = p * (1 - p), vy = syy / n - (sy / n) * (sy / n), cxy = sxy / n - p * (sy / n);
        if (f.enough && vx > 1e-12 && vy > 1e-12) line->discrimination = cxy / std::sqrt(vx * vy);
    }
    if (!f.enough) return f;
    f.sd = std::sqrt(variance);
    if (variance > 1e-12) {
        double k = questions;
        f.kr20 = k / (k - 1) * (1 - pq / variance);
        if (*f.kr20 >= 0 && *f.kr20 <= 1) f.sem = *f.sd * std::sqrt(1 - *f.kr20);
    }
    return f;
}

void FlagWeakQuestion(QuestionLine& l, const TestFigures& f) {
    if (l.discrimination && *l.discrimination < 0)
        l.flags.push_back("negative discrimination");
    else if (l.discrimination && *l.discrimination < LowDiscrimination)
        l.flags.push_back("discrimination near zero");
    if (!f.enough || l.asked < StudentsForAnalysis) return;
    for (size_t k = 1; k <= 4; k++) {
        bool noSuchChoice = !l.text.empty() && l.choices[k - 1].empty();
        if (l.chosen[k] == 0 && !noSuchChoice)
            l.flags.push_back("choice " + std::to_string(k) + " never taken");
    }
}

} // namespace ktool
