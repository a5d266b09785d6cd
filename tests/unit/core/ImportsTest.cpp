// ImportAssets: characters taken from a movie beside the importer, and which files a movie
// may read at all.

#include "engine/core/Imports.h"
#include "engine/core/avm1/Runtime.h"
#include "tests/unit/core/CoreTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using namespace coretest;
using swftest::Bytes;
using swftest::Writer;

// The Push payload starts with type byte 0 (string) before the text. Trace (0x26) then pops and
// prints that value, so running the record yields exactly one trace line.
Bytes TraceString(const std::string& text) {
    Bytes out = ActWithString(0x96, std::string(1, '\0') + text); // Push string
    out.push_back(0x26);                                          // Trace
    return out;
}

// ExportAssets body: a count of 1, then the id and its exported name.
Bytes ExportAssets(uint16_t id, const std::string& name) {
    Writer w;
    w.U16(1);
    w.U16(id);
    w.String(name);
    return swftest::Tag(56, w.bytes);
}

// ImportAssets body: the URL comes first, then a count of 1 and one id/name pair. The importer
// will know the character exported as name under id.
Bytes ImportAssets(const std::string& url, uint16_t id, const std::string& name) {
    Writer w;
    w.String(url);
    w.U16(1);
    w.U16(id);
    w.String(name);
    return swftest::Tag(57, w.bytes);
}

// DoInitAction body: the sprite id, its actions, and a closing 0 as the end-of-actions byte.
Bytes DoInitAction(uint16_t sprite, const Bytes& actions) {
    Writer w;
    w.U16(sprite);
    w.Append(actions);
    w.U8(0);
    return swftest::Tag(59, w.bytes);
}

class ImportsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The directory name joins the random seed and the test name so that tests and repeated
        // runs do not share files; removing it first clears anything left from an earlier run.
        dir_ = fs::temp_directory_path() /
               ("zt-imports-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "movies" / "sub");
    }
    void TearDown() override { fs::remove_all(dir_); }

    void Write(const fs::path& path, const Bytes& bytes) {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    // A library whose sprite 3 (exported as "clip") shows shape 1 and traces on init.
    Bytes Library() {
        return swftest::Movie(
            {},
            {Square(1), swftest::DefineSprite(3, 1, {PlaceAt(1, 1), swftest::ShowFrame()}),
             ExportAssets(3, "clip"), DoInitAction(3, TraceString("init")), swftest::ShowFrame()});
    }

    // The movie is built from parsed data, not through LoadMovie, so that it can be given a path
    // inside the movies folder to resolve relative imports against. lines is captured by reference
    // and must outlive the returned movie.
    std::unique_ptr<core::Movie> Importer(const std::string& url, std::vector<std::string>& lines) {
        // Shape 1 is defined here as well as in the library, so the imported sprite's inner shape
        // must not resolve to this one.
        Bytes file = swftest::Movie({}, {Square(1), ImportAssets(url, 7, "clip"), PlaceAt(1, 1),
                                         PlaceAt(2, 7, 0, "lib"), swftest::ShowFrame()});
        std::string error;
        swf::Movie parsed;
        EXPECT_TRUE(swf::ReadMovie(file, parsed, error)) << error;
        auto movie = std::make_unique<core::Movie>(std::move(parsed), nullptr,
                                                   (dir_ / "movies" / "test.swf").string());
        movie->SetTraceHandler([&](const std::string& line) { lines.push_back(line); });
        return movie;
    }

    fs::path dir_;
};

TEST_F(ImportsTest, ImportedSpriteTakesTheImportersIdAndRunsItsInitAction) {
    Write(dir_ / "movies" / "sub" / "lib.swf", Library());
    std::vector<std::string> lines;
    auto movie = Importer("sub/lib.swf", lines);
    // The library's init action has already traced by the time Importer returns.
    EXPECT_EQ(lines, std::vector<std::string>{"init"});

    const core::DisplayObject* clip = At(movie->Root(), 2);
    ASSERT_TRUE(clip && clip->sprite);
    EXPECT_EQ(clip->characterId, 7);
    // The library's shape 1 must not be confused with the importer's own shape 1.
    const core::DisplayObject* inner = At(*clip->sprite, 1);
    ASSERT_TRUE(inner);
    EXPECT_NE(inner->characterId, 1);
    EXPECT_TRUE(movie->Characters().Find(inner->characterId));
    // The export is named "clip" but found as "CLIP", so this lookup ignores case.
    EXPECT_TRUE(movie->Script().ExportedCharacter("CLIP"));
}

TEST_F(ImportsTest, FilesOutsideTheMoviesFolderAreRefused) {
    Write(dir_ / "lib.swf", Library());
    Write(dir_ / "movies" / "lib.swf", Library());
    fs::create_symlink(dir_ / "lib.swf", dir_ / "movies" / "link.swf");
    const std::string movie = (dir_ / "movies" / "test.swf").string();
    struct Case {
        std::string movieUrl, url;
        bool allowed;
    };
    // Only URLs that resolve to an existing file inside the importing movie's own folder are
    // allowed; a query such as "?x=1" does not stop the match. Climbing out with "..", absolute
    // paths, file URLs elsewhere, a symlink leading out, a missing file, an empty URL, a remote
    // base and an empty base are all refused.
    const Case cases[] = {
        {movie, "lib.swf", true},
        {movie, "./lib.swf?x=1", true},
        {"file://" + movie, "lib.swf", true},
        {movie, "../lib.swf", false},
        {movie, "sub/../../lib.swf", false},
        {movie, (dir_ / "lib.swf").string(), false},
        {movie, "file:///etc/passwd", false},
        {movie, "link.swf", false}, // a link out of the folder
        {movie, "missing.swf", false},
        {movie, "", false},
        {"http://example.com/test.swf", "lib.swf", false},
        {"", "lib.swf", false},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(core::ResolveLocalFile(c.movieUrl, c.url, error).has_value(), c.allowed)
            << c.movieUrl << " imports " << c.url << ": " << error;
    }

    // A refused import leaves its ids undefined; the movie plays on.
    std::vector<std::string> lines;
    // ../lib.swf exists at dir_ but lies outside the movies folder, so the import is refused.
    auto importer = Importer("../lib.swf", lines);
    EXPECT_TRUE(lines.empty());
    EXPECT_FALSE(importer->Characters().Find(7));
    // The importer's own square at depth 1 is still placed.
    EXPECT_TRUE(At(importer->Root(), 1));
}

} // namespace
