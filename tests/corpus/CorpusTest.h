#pragma once
// One visual test of the fidelity corpus as its test.toml describes it: how long to run,
// at which quality and size, and which pictures to compare when.

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace corpus {

struct ImageCheck {
    int tolerance = 0;   // per colour channel
    int maxOutliers = 0; // channel values allowed beyond the tolerance
};

struct ImageComparison {
    std::string name; // the picture is NAME.expected.png
    int trigger = 0;  // 1-based frame or tick; 0 the last one
    bool onFsCommand = false;
    bool knownFailure = false;
    std::vector<ImageCheck> checks;
};

struct FontFile {
    std::string family;
    std::string path; // beside test.toml
};

struct TestCase {
    std::string name;
    std::string folder;
    int iterations = 1; // num_frames or num_ticks
    bool ticks = false; // num_ticks: one tick is one frame at the movie's rate
    std::string quality = "high";
    std::optional<int> width, height; // viewport_dimensions
    bool knownFailure = false;
    bool ignore = false;
    std::vector<ImageComparison> comparisons;
    std::vector<FontFile> fonts; // [fonts.NAME]: the device fonts the test supplies
    // [default_fonts]: families for "sans", "serif" and "typewriter", first choice first.
    std::map<std::string, std::vector<std::string>> defaultFonts;
};

// Reads folder/test.toml. False with a reason when the file is missing or malformed.
bool LoadTestCase(const std::string& folder, TestCase& out, std::string& error);

} // namespace corpus
