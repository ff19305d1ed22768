// Makes a class folder for the item analysis check: 36 students on a 10-question test, each
// answering as their ability and the question's difficulty make likely, from a fixed seed.
// Some leave a run early first, some take the test again (under another letter case); only
// each student's first completed run is analysed. Prints those runs on standard output, one
// line per student of 10 digits (1 right, 0 wrong), for an independent computation.
// Usage: keldrix_item_fixture FOLDER
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <iostream>

#include "answers_fixture.h"
#include "text.h"

namespace {

constexpr int Students = 36, Questions = 10;

// A small generator of its own, so that the data are the same on every machine.
struct Random {
    uint64_t state = 0x9E3779B97F4A7C15u;
    double Next() {
        state = state * 6364136223846793005u + 1442695040888963407u;
        return double(state >> 11) / double(uint64_t(1) << 53);
    }
};

// TestBytes gives question q the right choice 1 + (q - 1) % 4.
int RightKey(int q) {
    return 1 + (q - 1) % 4;
}

std::vector<Answer> Run(Random& random, double ability, std::string& rights) {
    std::vector<Answer> answers;
    rights.clear();
    for (int q = 1; q <= Questions; q++) {
        double difficulty = -1.5 + 3.0 * (q - 1) / (Questions - 1);
        bool right = random.Next() < 1 / (1 + std::exp(difficulty - ability));
        int key = RightKey(q);
        if (!right) key = 1 + (key + int(random.Next() * 3)) % 4; // one of the other three
        answers.push_back({q, key, uint32_t(800 + random.Next() * 4000)});
        rights += right ? '1' : '0';
    }
    return answers;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: keldrix_item_fixture FOLDER\n";
        return 2;
    }
    Random random;
    ClassLogs logs;
    logs.Test("VOCAB", TestBytes(Questions));
    std::string rights, again;
    for (int s = 0; s < Students; s++) {
        std::string name = "Student " + std::to_string(s + 1);
        double ability = -2.5 + 5.0 * random.Next();
        ktool::DateTime start{2026, 9, 1 + s % 20, 9, s % 60, 0};
        if (s % 5 == 0) logs.Abandoned(name, "VOCAB", {{1, 1, 900}, {2, 0, 0}}, start);
        logs.Completed(name, "VOCAB", Run(random, ability, rights), start);
        std::cout << rights << "\n";
        if (s % 3 == 0) { // a second run, better: it is not the one analysed
            start.hour = 11;
            logs.Completed(ktool::Upper(name), "VOCAB", Run(random, ability + 1, again), start);
        }
    }
    std::filesystem::create_directories(argv[1]);
    logs.Save(argv[1]);
    return 0;
}
