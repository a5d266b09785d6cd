// Loading from scripts: form data, addresses, the local file rule, and answers that come
// frames later (or after the movie is gone).

#include "engine/core/Loading.h"
#include "tests/unit/core/CoreTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using namespace coretest;
using swftest::Bytes;

// Push "url", "target"; GetURL2 with `flags`.
Bytes GetUrl2(const std::string& url, const std::string& target, uint8_t flags) {
    // The push carries the url and then the target as two pushed strings; the GetURL2 bytes follow
    // with a length of 1 and the flags byte.
    std::string push = std::string(1, '\0') + url + '\0' + '\0' + target;
    Bytes out = ActWithString(0x96, push);
    out.insert(out.end(), {0x9A, 1, 0, flags});
    return out;
}

Bytes TraceVariable(const std::string& name) {
    Bytes out = ActWithString(0x96, std::string(1, '\0') + name);
    out.push_back(0x1C); // GetVariable
    out.push_back(0x26); // Trace
    return out;
}

// DecodeVariables splits on "&" and "=", turns "+" into a space and valid %XX escapes of either
// case into bytes, and keeps the pairs in order.
TEST(Avm1LoadFormData, DecodesPairsAsFlashWritesThem) {
    struct Case {
        std::string text;
        std::vector<std::pair<std::string, std::string>> pairs;
    };
    const Case cases[] = {
        {"a=1&b=two+words", {{"a", "1"}, {"b", "two words"}}},
        {"x=%41%4a%C3%84", {{"x", "AJ\xC3\x84"}}},
        {"bad=%G1%4", {{"bad", "%G1%4"}}}, // broken escapes stay as they are
        {"=lost&flag&&", {{"flag", ""}}},  // no name: nothing; no '=': an empty value
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(core::DecodeVariables(c.text), c.pairs) << c.text;
    // UrlEncodePair writes spaces as "+", and "[", "]", "&", "=" and each byte of a multibyte
    // character as an uppercase %XX escape.
    EXPECT_EQ(core::UrlEncodePair("a b", "[object Object]"), "a+b=%5Bobject+Object%5D");
    EXPECT_EQ(core::UrlEncodePair("k", "\xC3\x84&="), "k=%C3%84%26%3D");
}

TEST(Avm1LoadAddresses, ResolvesAgainstTheMovie) {
    struct Case {
        const char* base;
        const char* url;
        const char* resolved;
    };
    const Case cases[] = {
        {"http://host/a/movie.swf", "child.swf", "http://host/a/child.swf"},
        {"http://host/a/movie.swf?x=1", "b/c.txt", "http://host/a/b/c.txt"},
        {"http://host/a/movie.swf", "/top.swf", "http://host/top.swf"},
        {"http://host/a/movie.swf", "https://other/x.swf", "https://other/x.swf"},
        {"/home/u/movie.swf", "sub/child.swf", "file:///home/u/sub/child.swf"},
        {"movie.swf", "child.swf", "file:///child.swf"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(core::ResolveUrl(c.base, c.url), c.resolved) << c.base << " + " << c.url;
}

class Avm1LoadFiles : public ::testing::Test {
protected:
    // Each test gets a folder named after it, emptied first so files from an earlier run cannot
    // leak in; secret.txt sits one level above the movie folder so "../secret.txt" points at a
    // real file.
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("zt-load-" + std::string(
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "movie");
        Write(dir_ / "movie" / "vars.txt", "a=1&b=two+words");
        Write(dir_ / "secret.txt", "password=x");
    }
    void TearDown() override { fs::remove_all(dir_); }
    void Write(const fs::path& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    // main.swf is never written by these tests; only its folder is used to find the files beside
    // it.
    std::string MoviePath() const { return (dir_ / "movie" / "main.swf").string(); }

    fs::path dir_;
};

TEST_F(Avm1LoadFiles, LocalFilesOnlyBesideALocalMovie) {
    core::FetchResponse beside = core::FetchLocalFile(MoviePath(), "vars.txt");
    ASSERT_TRUE(beside.ok) << beside.error;
    EXPECT_EQ(std::string(beside.bytes.begin(), beside.bytes.end()), "a=1&b=two+words");
    // The query is dropped before the file is looked up, so this still reads vars.txt.
    EXPECT_TRUE(core::FetchLocalFile(MoviePath(), "vars.txt?nocache=1").ok);
    // Climbing out of the folder, absolute paths, file addresses and absent files all fail.
    for (const char* refused : {"../secret.txt", "/etc/passwd", "file:///etc/passwd", "nothing.txt"})
        EXPECT_FALSE(core::FetchLocalFile(MoviePath(), refused).ok) << refused;
    // A movie from the web never reads local files, whatever the address looks like.
    for (const char* url : {"vars.txt", "file:///etc/passwd"})
        EXPECT_FALSE(core::FetchLocalFile("http://example.com/movie/main.swf", url).ok) << url;
}

TEST_F(Avm1LoadFiles, AnswersArriveWhenTheHostGivesThem) {
    // Frame 1 asks for variables into _level0; frame 2 stops and traces them every frame.
    Bytes file = swftest::Movie(
        {}, {Actions({GetUrl2("vars.txt", "_level0", 0x80)}), swftest::ShowFrame(),
             Actions({ActStop()}), swftest::ShowFrame()});
    std::string error;
    swf::Movie parsed;
    ASSERT_TRUE(swf::ReadMovie(file, parsed, error)) << error;
    std::vector<std::string> asked;
    core::FetchDone later;
    // The host's fetcher is in place before the first frame asks.
    auto movie = std::make_unique<core::Movie>(
        std::move(parsed), nullptr, MoviePath(), [&](core::Movie& m) {
            m.SetFetcher([&](const core::FetchRequest& request, core::FetchDone done) {
                asked.push_back(request.url + " " + request.method);
                later = std::move(done);
            });
        });
    // The request is already recorded when the constructor returns, so frame 1 ran during
    // construction; the fetcher only keeps `done` to answer later.
    ASSERT_EQ(asked, std::vector<std::string>{"vars.txt GET"});
    for (int i = 0; i < 3; ++i)
        movie->NextFrame();
    // Three ticks pass with no answer, and "a" is still unset.
    EXPECT_FALSE(movie->ReadVariable(movie->Root(), "a"));
    core::FetchResponse response;
    response.ok = true;
    std::string text = "a=1&b=two+words";
    response.bytes.assign(text.begin(), text.end());
    // Calling done only queues the variables; they land in _level0 on the next tick.
    later(response);
    EXPECT_FALSE(movie->ReadVariable(movie->Root(), "a")); // applied between frames
    movie->NextFrame();
    EXPECT_EQ(movie->ReadVariable(movie->Root(), "a"), "1");
    EXPECT_EQ(movie->ReadVariable(movie->Root(), "b"), "two words");
    // An answer for a movie that is gone is dropped.
    movie->NextFrame();
    movie.reset();
    // Calling the kept callback after the movie is destroyed must do nothing and must not crash.
    later(response);
}

TEST_F(Avm1LoadFiles, MovieLoadedIntoALevelRunsItsFrames) {
    Bytes child = swftest::Movie({}, {Actions({TraceVariable("_target")}), swftest::ShowFrame()});
    std::ofstream(dir_ / "movie" / "child.swf", std::ios::binary)
        .write(reinterpret_cast<const char*>(child.data()), std::streamsize(child.size()));
    // Loading the same file again and again must not use up character ids.
    Bytes file = swftest::Movie({}, {Actions({GetUrl2("child.swf", "_level3", 0)}),
                                     swftest::ShowFrame(), swftest::ShowFrame()});
    std::string error;
    swf::Movie parsed;
    ASSERT_TRUE(swf::ReadMovie(file, parsed, error)) << error;
    // No fetcher is set here, so child.swf is read from the file written beside main.swf.
    core::Movie movie(std::move(parsed), nullptr, MoviePath());
    std::vector<std::string> lines;
    movie.SetTraceHandler([&](const std::string& line) { lines.push_back(line); });
    // The root's two frames loop, so its first frame asks for child.swf again every other tick;
    // 200 ticks give about 100 loads, and at least 90 traced lines show the repeated loads kept
    // running.
    for (int i = 0; i < 200; ++i)
        movie.NextFrame();
    ASSERT_GE(lines.size(), 90u);
    EXPECT_EQ(lines.front(), "_level3");
    EXPECT_EQ(lines.back(), "_level3");
    // Level 3 holds the last loaded child, and LevelOf maps that movie back to 3.
    ASSERT_NE(movie.Level(3), nullptr);
    EXPECT_EQ(movie.LevelOf(*movie.Level(3)), 3);
}

} // namespace
