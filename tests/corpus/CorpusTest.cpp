/*
 * Turns folder/test.toml into a TestCase. The whole file is parsed first, then each known key is
 * checked and copied into a local TestCase, which reaches out only when every key is valid, so out
 * is left untouched on error. Count is the shared test for whole, non-negative numbers.
 * ReadComparison and ReadCheck turn each image_comparisons entry into its trigger and list of
 * checks. Error texts name the key path, such as image_comparisons.NAME.
 */
#include "CorpusTest.h"

#include "Toml.h"

#include <cmath>
#include <fstream>
#include <sstream>

namespace corpus {
namespace {

// A whole, non-negative number, or nothing.
std::optional<int> Count(const toml::Value* v) {
    // Absent, non-numeric, negative, fractional and above-1e9 values all give nothing. For
    // example, 3.0 gives 3 and 2.5 gives nothing. The 1e9 bound keeps the cast within int.
    if (!v)
        return std::nullopt;
    auto n = v->AsNumber();
    if (!n || *n < 0 || *n > 1e9 || std::floor(*n) != *n)
        return std::nullopt;
    return static_cast<int>(*n);
}

// An absent key defaults to 0, meaning exact match or no outliers allowed. A key that is present
// but invalid, such as tolerance = -1, is an error rather than a default.
bool ReadCheck(const toml::Table& t, ImageCheck& check, std::string& error) {
    auto tol = Count(toml::Find(t, {"tolerance"}));
    auto out = Count(toml::Find(t, {"max_outliers"}));
    if ((toml::Find(t, {"tolerance"}) && !tol) || (toml::Find(t, {"max_outliers"}) && !out)) {
        error = "tolerance and max_outliers must be whole numbers of 0 or more";
        return false;
    }
    check.tolerance = tol.value_or(0);
    check.maxOutliers = out.value_or(0);
    return true;
}

bool ReadComparison(const std::string& name, const toml::Table& t, ImageComparison& c,
                    std::string& error) {
    c.name = name;
    // Only a boolean value is taken; a value of another type is ignored without error.
    if (auto kf = toml::Find(t, {"known_failure"}); kf && kf->AsBool())
        c.knownFailure = *kf->AsBool();
    // "last_frame" leaves trigger at 0, which already means the last frame. A number must be 1 or
    // more, because 0 would mean the last frame.
    if (const toml::Value* trig = toml::Find(t, {"trigger"})) {
        if (const std::string* s = trig->AsString()) {
            if (*s == "fs_command") {
                c.onFsCommand = true;
            } else if (*s != "last_frame") {
                error = "unknown trigger \"" + *s + "\"";
                return false;
            }
        } else if (auto n = Count(trig); n && *n >= 1) {
            c.trigger = *n;
        } else {
            error = "trigger must be \"last_frame\", \"fs_command\" or a frame from 1";
            return false;
        }
    }
    // With a checks array, each entry is one check, and entries with a filter are skipped. Without
    // one, tolerance and max_outliers come from the comparison's own table as a single check.
    if (const toml::Value* checks = toml::Find(t, {"checks"})) {
        const toml::Array* list = checks->AsArray();
        if (!list) {
            error = "checks must be an array of tables";
            return false;
        }
        for (const toml::Value& item : *list) {
            const toml::Table* ct = item.AsTable();
            if (!ct) {
                error = "checks must be an array of tables";
                return false;
            }
            // A check limited to another platform does not apply here.
            if (toml::Find(*ct, {"filter"}))
                continue;
            ImageCheck check;
            if (!ReadCheck(*ct, check, error))
                return false;
            c.checks.push_back(check);
        }
    } else {
        ImageCheck check;
        if (!ReadCheck(t, check, error))
            return false;
        c.checks.push_back(check);
    }
    return true;
}

} // namespace

bool LoadTestCase(const std::string& folder, TestCase& out, std::string& error) {
    std::ifstream file(folder + "/test.toml", std::ios::binary);
    if (!file) {
        error = "test.toml missing";
        return false;
    }
    std::stringstream text;
    text << file.rdbuf();
    toml::Table doc;
    if (!toml::Parse(text.str(), doc, error)) {
        error = "test.toml " + error;
        return false;
    }

    TestCase tc;
    tc.folder = folder;
    // The name is whatever follows the last '/'. With no '/', npos + 1 wraps to 0 and the whole
    // folder string is used.
    tc.name = folder.substr(folder.find_last_of('/') + 1);
    const toml::Value* frames = toml::Find(doc, {"num_frames"});
    const toml::Value* ticks = toml::Find(doc, {"num_ticks"});
    // The two keys name the same count in different units, so giving both is an error.
    if (frames && ticks) {
        error = "both num_frames and num_ticks given";
        return false;
    }
    if (frames || ticks) {
        auto n = Count(frames ? frames : ticks);
        if (!n || *n < 1) {
            error = "num_frames / num_ticks must be a whole number from 1";
            return false;
        }
        tc.iterations = *n;
        // When neither key is given, iterations stays 1 and ticks stays false.
        tc.ticks = ticks != nullptr;
    }
    if (auto kf = toml::Find(doc, {"known_failure"}); kf && kf->AsBool())
        tc.knownFailure = *kf->AsBool();
    if (auto ig = toml::Find(doc, {"ignore"}); ig && ig->AsBool())
        tc.ignore = *ig->AsBool();

    if (auto q = toml::Find(doc, {"player_options", "with_renderer", "quality"})) {
        const std::string* s = q->AsString();
        if (!s || (*s != "low" && *s != "medium" && *s != "high" && *s != "best")) {
            error = "quality must be \"low\", \"medium\", \"high\" or \"best\"";
            return false;
        }
        // "best" is stored as "high", so RunTest needs to know only three qualities.
        tc.quality = *s == "best" ? "high" : *s;
    }
    // Both sizes must be whole numbers from 1. A missing table, or one missing either key, fails.
    if (auto vp = toml::Find(doc, {"player_options", "viewport_dimensions"})) {
        const toml::Table* t = vp->AsTable();
        auto w = t ? Count(toml::Find(*t, {"width"})) : std::nullopt;
        auto h = t ? Count(toml::Find(*t, {"height"})) : std::nullopt;
        if (!w || !h || *w < 1 || *h < 1) {
            error = "viewport_dimensions needs a width and a height";
            return false;
        }
        tc.width = w;
        tc.height = h;
    }

    if (auto ic = toml::Find(doc, {"image_comparisons"})) {
        const toml::Table* all = ic->AsTable();
        if (!all) {
            error = "image_comparisons must be a table";
            return false;
        }
        for (const auto& [name, value] : *all) {
            const toml::Table* t = value.AsTable();
            if (!t) {
                error = "image_comparisons." + name + " must be a table";
                return false;
            }
            ImageComparison c;
            if (!ReadComparison(name, *t, c, error)) {
                error = "image_comparisons." + name + ": " + error;
                return false;
            }
            tc.comparisons.push_back(std::move(c));
        }
    }
    if (auto fonts = toml::Find(doc, {"fonts"})) {
        const toml::Table* all = fonts->AsTable();
        if (!all) {
            error = "fonts must be a table";
            return false;
        }
        for (const auto& [name, value] : *all) {
            const toml::Table* t = value.AsTable();
            const toml::Value* family = t ? toml::Find(*t, {"family"}) : nullptr;
            const toml::Value* path = t ? toml::Find(*t, {"path"}) : nullptr;
            // A path containing ".." anywhere is refused, so font paths cannot climb out of the
            // test folder. This also refuses names such as "a..b.ttf".
            if (!family || !family->AsString() || !path || !path->AsString() ||
                path->AsString()->find("..") != std::string::npos) {
                error = "fonts." + name + " needs a family and a path beside the test";
                return false;
            }
            tc.fonts.push_back({*family->AsString(), *path->AsString()});
        }
    }
    if (auto defaults = toml::Find(doc, {"default_fonts"})) {
        const toml::Table* all = defaults->AsTable();
        if (!all) {
            error = "default_fonts must be a table";
            return false;
        }
        for (const auto& [kind, value] : *all) {
            const toml::Array* list = value.AsArray();
            if (!list) {
                error = "default_fonts." + kind + " must be a list of families";
                return false;
            }
            // Entries that are not strings are dropped without error.
            for (const toml::Value& v : *list)
                if (const std::string* s = v.AsString())
                    tc.defaultFonts[kind].push_back(*s);
        }
    }
    // Reached only when every key passed, so a failed load never leaves out half-filled.
    out = std::move(tc);
    return true;
}

} // namespace corpus
