#pragma once
// The ActionScript tests of the fidelity corpus (corpus/avm1): a movie runs for the frames
// its test.toml gives, with the input of its input.json, and passes when its trace output
// equals output.txt line for line (numbers within the toml's approximations).

#include <string>
#include <vector>

namespace corpus {

struct Avm1Outcome {
    enum Kind { Pass, Fail, Skip } kind = Fail;
    std::string detail;
    std::vector<std::string> unsupported; // what the engine met but lacks, for the summary
};

// Runs one test folder in this process.
Avm1Outcome RunAvm1Test(const std::string& folder);

// Compares trace output with the expected text; empty when they match, else the first
// difference. `approximations` holds the toml's [approximations] table when there is one.
struct Approximations {
    bool enabled = false;
    bool bareNumbers = false;
    std::vector<std::string> numberPatterns;
    double epsilon = 0;
    double maxRelative = 0;
};
std::string CompareTrace(const std::vector<std::string>& ours, const std::string& expected,
                         const Approximations& approximations);

} // namespace corpus
