/*
 * Runs one AVM1 test folder and compares its trace with a recorded one. RunAvm1Test reads
 * test.toml and chooses skip or fail for missing files, ignored tests and movies that need
 * ActionScript 3. It then loads test.swf with handlers that log traces, navigations and fetches
 * into one list, and runs the requested number of frames, replaying any recorded input.
 * CompareTrace checks that list against output.txt line by line, and the approximations from
 * test.toml let numbers differ within limits. The movie runs with the test folder as the current
 * directory, so relative fetches resolve there.
 */
#include "Avm1Corpus.h"

#include "Toml.h"

#include "engine/core/Loading.h"
#include "engine/core/Movie.h"
#include "engine/core/Unsupported.h"
#include "engine/swf/Decode.h"

#include "InputReplay.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace corpus {

namespace {

// A request body as the reference harness logs it: text as it is, binary data (AMF) as a
// list of hex bytes.
std::string BodyText(const std::string& body) {
    // Any control byte other than tab, newline or carriage return marks the body as binary. The
    // bytes 0x00 0x03 then print as "[00, 03]".
    bool binary = false;
    for (unsigned char c : body)
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
            binary = true;
    if (!binary)
        return body;
    static const char* digits = "0123456789ABCDEF";
    std::string out = "[";
    for (size_t i = 0; i < body.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(body[i]);
        if (i)
            out += ", ";
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out + "]";
}

// ok reports only whether the file opened. An empty file still gives ok true and an empty string.
std::string ReadText(const std::string& path, bool& ok) {
    std::ifstream in(path, std::ios::binary);
    ok = bool(in);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A final piece with no newline is kept only if it is non-empty. So "a\n\nb" gives "a", "", "b",
// while "\n" gives one empty line.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

bool Near(double a, double b, const Approximations& x) {
    if (a == b || (std::isnan(a) && std::isnan(b)))
        return true;
    double diff = std::fabs(a - b);
    if (diff <= x.epsilon)
        return true;
    double largest = std::max(std::fabs(a), std::fabs(b));
    return diff <= largest * x.maxRelative;
}

// The whole string must parse, so "1.5" gives true but "1.5px" gives false. "NaN" is handled by
// hand.
bool ParseNumber(const std::string& s, double& out) {
    if (s.empty())
        return false;
    if (s == "NaN") {
        out = NAN;
        return true;
    }
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return end && *end == 0;
}

bool LinesMatch(const std::string& ours, const std::string& theirs, const Approximations& x) {
    if (ours == theirs)
        return true;
    if (!x.enabled)
        return false;
    double a, b;
    // Each whole line is tried as one number first, then each pattern in turn. The first way that
    // works decides the match.
    if (x.bareNumbers && ParseNumber(ours, a) && ParseNumber(theirs, b))
        return Near(a, b, x);
    for (const std::string& pattern : x.numberPatterns) {
        std::regex re;
        try {
            // A pattern that does not compile is skipped, not reported.
            re = std::regex(pattern);
        } catch (const std::regex_error&) {
            continue;
        }
        std::smatch mo, mt;
        std::string restOurs = ours, restTheirs = theirs;
        bool any = false, ok = true;
        std::string leftOurs, leftTheirs;
        // Matches are taken in step in both lines, and each capture group is compared as a number.
        // When one line runs out of matches, its leftover numbers stay in the rest text and must
        // then be equal as text.
        while (std::regex_search(restOurs, mo, re) && std::regex_search(restTheirs, mt, re)) {
            any = true;
            if (mo.size() != mt.size()) {
                ok = false;
                break;
            }
            // Text outside the numbers must be the same.
            std::string o = mo.str(0), t = mt.str(0);
            for (size_t g = 1; g < mo.size(); ++g) {
                double p, q;
                if (!ParseNumber(mo.str(g), p) || !ParseNumber(mt.str(g), q) || !Near(p, q, x)) {
                    ok = false;
                    break;
                }
            }
            if (!ok)
                break;
            leftOurs += mo.prefix().str();
            leftTheirs += mt.prefix().str();
            restOurs = mo.suffix().str();
            restTheirs = mt.suffix().str();
            // A zero-length match would find the same spot again forever, so the walk stops there.
            if (mo.length(0) == 0 || mt.length(0) == 0)
                break;
        }
        // A pattern that matched nothing does not count as a match, even when the surrounding text
        // is equal.
        if (any && ok && leftOurs + restOurs == leftTheirs + restTheirs)
            return true;
    }
    return false;
}

// 117 characters plus "..." keep every clipped line at 120 characters.
std::string Clip(const std::string& s) {
    return s.size() > 120 ? s.substr(0, 117) + "..." : s;
}

// Approximations are enabled as soon as the table exists, even when it is empty. Values of the
// wrong type keep their defaults. The result is always true.
bool ReadApproximations(const toml::Table& doc, Approximations& x) {
    const toml::Value* a = toml::Find(doc, {"approximations"});
    if (!a || !a->AsTable())
        return true;
    x.enabled = true;
    const toml::Table& t = *a->AsTable();
    if (auto v = toml::Find(t, {"bare_numbers"}); v && v->AsBool())
        x.bareNumbers = *v->AsBool();
    if (auto v = toml::Find(t, {"epsilon"}); v && v->AsNumber())
        x.epsilon = *v->AsNumber();
    if (auto v = toml::Find(t, {"max_relative"}); v && v->AsNumber())
        x.maxRelative = *v->AsNumber();
    if (auto v = toml::Find(t, {"number_patterns"}); v && v->AsArray())
        for (const toml::Value& p : *v->AsArray())
            if (const std::string* s = p.AsString())
                x.numberPatterns.push_back(*s);
    return true;
}

} // namespace

std::string CompareTrace(const std::vector<std::string>& ours, const std::string& expected,
                         const Approximations& approximations) {
    std::vector<std::string> theirs = SplitLines(expected);
    std::vector<std::string> mine;
    // Our lines may hold embedded newlines and are split like the expected text. The added "\n"
    // keeps an empty trace line as one empty line.
    for (const std::string& line : ours)
        for (const std::string& part : SplitLines(line + "\n"))
            mine.push_back(part);
    size_t n = std::max(mine.size(), theirs.size());
    for (size_t i = 0; i < n; ++i) {
        if (i >= mine.size())
            return "line " + std::to_string(i + 1) + ": missing, expected \"" + Clip(theirs[i]) +
                   "\" (" + std::to_string(mine.size()) + " of " + std::to_string(theirs.size()) +
                   " lines)";
        if (i >= theirs.size())
            return "line " + std::to_string(i + 1) + ": extra \"" + Clip(mine[i]) + "\"";
        if (!LinesMatch(mine[i], theirs[i], approximations))
            return "line " + std::to_string(i + 1) + ": \"" + Clip(mine[i]) + "\", expected \"" +
                   Clip(theirs[i]) + "\"";
    }
    // An empty string means every line matched.
    return {};
}

Avm1Outcome RunAvm1Test(const std::string& folder) {
    Avm1Outcome outcome;
    bool ok = false;
    std::string tomlText = ReadText(folder + "/test.toml", ok);
    if (!ok)
        return {Avm1Outcome::Fail, "test.toml missing", {}};
    toml::Table doc;
    std::string error;
    if (!toml::Parse(tomlText, doc, error))
        return {Avm1Outcome::Fail, "test.toml " + error, {}};
    if (auto ig = toml::Find(doc, {"ignore"}); ig && ig->AsBool() && *ig->AsBool())
        return {Avm1Outcome::Skip, "marked ignore in test.toml", {}};
    int iterations = 1;
    const toml::Value* frames = toml::Find(doc, {"num_frames"});
    const toml::Value* ticks = toml::Find(doc, {"num_ticks"});
    // num_frames wins over num_ticks when both are given.
    if (const toml::Value* count = frames ? frames : ticks) {
        auto n = count->AsNumber();
        if (!n || *n < 1 || *n > 1e6)
            return {Avm1Outcome::Fail, "num_frames / num_ticks must be a whole number from 1", {}};
        // A fraction passes the bounds check and is truncated, so 2.5 runs 2 iterations.
        iterations = int(*n);
    }
    Approximations approximations;
    ReadApproximations(doc, approximations);
    std::string expected = ReadText(folder + "/output.txt", ok);
    // A missing output.txt skips the test, while a missing test.toml fails it.
    if (!ok)
        return {Avm1Outcome::Skip, "no output.txt to compare", {}};

    // Tests whose movie loads another that runs ActionScript 3.
    static const char* const kLoadsAvm2[] = {"mixed_avm__avm1_loads_avm2"};
    const std::string name = std::filesystem::path(folder).filename().string();
    for (const char* test : kLoadsAvm2)
        if (name == test)
            return {Avm1Outcome::Skip, "loads an ActionScript 3 (AVM2) movie", {}};

    swf::Movie file;
    if (!swf::ReadMovieFile(folder + "/test.swf", file, error))
        return {Avm1Outcome::Fail, error, {}};
    for (const swf::Tag& tag : file.tags)
        if (tag.code == swf::TagCode::DoABC || tag.code == 72)
            return {Avm1Outcome::Skip, "needs ActionScript 3 (AVM2)", {}};
    if (file.version >= 9) {
        // A movie of SWF 9 or later with the AS3 flag of FileAttributes runs AVM2.
        for (const swf::Tag& tag : file.tags)
            if (tag.code == swf::TagCode::FileAttributes && !tag.body.empty() &&
                (tag.body[0] & 0x08))
                return {Avm1Outcome::Skip, "needs ActionScript 3 (AVM2)", {}};
    }

    corpus::InputReplay input; // recorded mouse and keys, after each tick
    const bool hasInput = std::filesystem::exists(folder + "/input.json");
    if (hasInput && !input.Load(folder + "/input.json", error))
        return {Avm1Outcome::Fail, error, {}};
    // Recorded positions are in the viewport's pixels; the stage is fitted into it.
    if (auto w = toml::Find(doc, {"player_options", "viewport_dimensions", "width"}),
        h = toml::Find(doc, {"player_options", "viewport_dimensions", "height"});
        w && h && w->AsNumber() && h->AsNumber()) {
        // The frame size is in twips, 20 to a pixel. A 550 by 400 stage in an 1100 by 800 viewport
        // gives fit 2, so the recorded positions are scaled by 0.5.
        const double stageW = (file.frameSize.xMax - file.frameSize.xMin) / 20.0;
        const double stageH = (file.frameSize.yMax - file.frameSize.yMin) / 20.0;
        const double fit = std::min(*w->AsNumber() / stageW, *h->AsNumber() / stageH);
        if (stageW > 0 && stageH > 0 && fit > 0 && std::isfinite(fit))
            input.SetScale(1 / fit);
    }

    bool logFetch = false;
    if (auto v = toml::Find(doc, {"log_fetch"}); v && v->AsBool())
        logFetch = *v->AsBool();

    // The list is cleared first, so the unsupported features reported belong to this test alone.
    core::ClearUnsupported();
    std::vector<std::string> trace;
    // The reference harness serves the test's folder as the movie's own, "file:///test.swf".
    struct Chdir {
        std::filesystem::path old = std::filesystem::current_path();
        explicit Chdir(const std::string& to) { std::filesystem::current_path(to); }
        ~Chdir() {
            std::error_code ec;
            std::filesystem::current_path(old, ec);
        }
    } chdir(folder);
    // The harness's handlers are in place before the first frame runs, so that what it
    // logs comes in the order the movie asked.
    bool quit = false;
    auto connect = [&](core::Movie& movie) {
        // The trace is capped at 200000 lines, so a movie that loops on trace cannot use up
        // memory. Navigation and fetch logs are not capped.
        movie.SetTraceHandler([&](const std::string& line) {
            if (trace.size() < 200000)
                trace.push_back(line);
        });
        movie.SetNavigateHandler([&](const core::FetchRequest& request,
                                     const std::string& window) {
            if (!logFetch)
                return;
            trace.push_back("Navigator::navigate_to_url:");
            trace.push_back("  URL: " + request.url);
            trace.push_back("  Target: " + window);
            if (request.method == "POST") {
                trace.push_back("  Method: POST");
                for (const auto& [name, value] : core::DecodeVariables(request.body))
                    trace.push_back("  Param: " + name + "=" + value);
            }
        });
        movie.SetFetcher([&](const core::FetchRequest& request, core::FetchDone done) {
            if (logFetch) {
                trace.push_back("Navigator::fetch:");
                trace.push_back("  URL: " + request.url);
                trace.push_back("  Method: " + request.method);
                if (request.method == "POST") {
                    trace.push_back("  Mime-Type: " + request.contentType);
                    trace.push_back("  Body: " + BodyText(request.body));
                }
            }
            // Each fetch is answered from local files. Because of the directory change, relative
            // URLs resolve inside the test folder.
            done(core::FetchLocalFile("test.swf", request.url));
        });
        // The test harness ends a movie that calls fscommand("quit"), as the reference did.
        movie.SetFsCommandHandler([&](const std::string& command, const std::string&) {
            std::string lower = command;
            for (char& c : lower)
                c = char(std::tolower(static_cast<unsigned char>(c)));
            if (lower == "quit")
                quit = true;
        });
    };
    core::Movie movie(std::move(file), nullptr, "test.swf", connect);
    // quit is checked before each iteration, so the frame in which fscommand("quit") ran is the
    // last one. Input is replayed after each frame.
    for (int i = 1; i <= iterations && !quit; ++i) {
        if (i > 1)
            movie.NextFrame(); // the first frame ran when the movie loaded
        if (hasInput)
            input.Next(movie);
    }
    for (const core::UnsupportedEntry& e : core::UnsupportedList())
        outcome.unsupported.push_back(e.what);
    // ZT_AVM1_TRACE_TO names a file that receives our trace, to compare by hand.
    if (const char* dump = std::getenv("ZT_AVM1_TRACE_TO"); dump && *dump) {
        // A dump file that cannot be opened is ignored silently.
        if (FILE* f = std::fopen(dump, "wb")) {
            for (const std::string& line : trace)
                std::fprintf(f, "%s\n", line.c_str());
            std::fclose(f);
        }
    }
    std::string why = CompareTrace(trace, expected, approximations);
    // A script error is added only to the reason of a failing comparison. A passing trace stays a
    // pass.
    if (std::string scriptError = movie.TakeScriptError(); !scriptError.empty())
        why += why.empty() ? "" : " (" + scriptError + ")";
    outcome.kind = why.empty() ? Avm1Outcome::Pass : Avm1Outcome::Fail;
    outcome.detail = why;
    return outcome;
}

} // namespace corpus
