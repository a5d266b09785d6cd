// Every movie of the shared corpus, whole and cut short, reads and decodes without harm.

#include "engine/swf/Decode.h"
#include "tests/support/DecodeAll.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

std::vector<std::filesystem::path> CorpusMovies() {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(ZT_CORPUS_DIR, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file() && it->path().extension() == ".swf")
            files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> data(std::filesystem::file_size(path));
    in.read(reinterpret_cast<char*>(data.data()), std::streamsize(data.size()));
    return data;
}

} // namespace

TEST(Corpus, EveryMovieAndItsCutsDecode) {
    auto files = CorpusMovies();
    if (files.empty())
        GTEST_SKIP() << "no corpus at " << ZT_CORPUS_DIR;
    size_t index = 0;
    for (const auto& path : files) {
        SCOPED_TRACE(path.string());
        std::vector<uint8_t> file = ReadFile(path);
        swf::Movie movie;
        std::string error;
        if (!swf::ReadMovie(file, movie, error)) {
            // Only files that are not movies at all may fail to read.
            std::string sig(file.begin(), file.begin() + std::min<size_t>(file.size(), 3));
            EXPECT_TRUE(sig != "FWS" && sig != "CWS" && sig != "ZWS") << error;
            continue;
        }
        // A whole movie decodes without a single failing tag.
        swftest::DecodeReport report = swftest::DecodeAll(movie);
        if (!movie.truncated) {
            for (auto [code, n] : report.failures)
                ADD_FAILURE() << n << " " << swf::TagName(code) << " tag(s) failed to decode";
        }

        // A cut copy: a quarter, a half, or all but the last bytes, taking turns so that
        // the test stays quick under the sanitizers.
        size_t cuts[] = {file.size() / 4, file.size() / 2, file.size() - 3};
        size_t cut = cuts[index++ % 3];
        swf::Movie part;
        if (cut < file.size() && swf::ReadMovie(std::span(file).first(cut), part, error))
            swftest::DecodeAll(part);
    }
}
