/*
 * Keeps the bytes of shared objects by key, either in an in-memory map or as one .sol file per key
 * under a root folder. In the folder store, Load, Save and Remove all turn the key into a file
 * path through PathOf first. An empty path means the key was refused, and each method then gives
 * up quietly. Save writes a ".part" file beside the target and renames it over the target.
 */
#include "engine/core/SharedObjects.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace core {

std::optional<std::vector<uint8_t>> MemorySharedObjectStore::Load(const std::string& key) {
    auto it = files_.find(key);
    if (it == files_.end())
        return std::nullopt;
    return it->second;
}

// Replaces any bytes already held under the key and never fails.
bool MemorySharedObjectStore::Save(const std::string& key, std::span<const uint8_t> bytes) {
    files_[key].assign(bytes.begin(), bytes.end());
    return true;
}

void MemorySharedObjectStore::Remove(const std::string& key) {
    files_.erase(key);
}

// Splits the key at '/' and appends each part to the root. For example, root "R" and key
// "localhost//game/score" give R/localhost/game/score.sol, with the empty part skipped. A part of
// ".", "..", or one holding a backslash or NUL refuses the whole key.
std::string FolderSharedObjectStore::PathOf(const std::string& key) const {
    if (root_.empty() || key.empty())
        return {};
    std::filesystem::path path(root_);
    size_t start = 0;
    // `<=` lets the loop take the part after a trailing slash; after the last part, start passes
    // the size and the loop ends.
    while (start <= key.size()) {
        size_t slash = key.find('/', start);
        if (slash == std::string::npos)
            slash = key.size();
        std::string part = key.substr(start, slash - start);
        start = slash + 1;
        // Empty parts come from a movie at the top of its host ("localhost//name").
        if (part.empty())
            continue;
        if (part == "." || part == ".." || part.find('\\') != std::string::npos ||
            part.find('\0') != std::string::npos)
            return {};
        path /= part;
    }
    // A key made only of slashes adds no part, so the path would be the root folder itself.
    if (path == std::filesystem::path(root_))
        return {};
    return path.string() + ".sol";
}

std::optional<std::vector<uint8_t>> FolderSharedObjectStore::Load(const std::string& key) {
    std::string path = PathOf(key);
    if (path.empty())
        return std::nullopt;
    std::error_code error;
    // The size is checked before anything is read. A missing file, an unreadable size or a file
    // over the limit all give nullopt.
    auto size = std::filesystem::file_size(path, error);
    if (error || size > kMaxSharedObjectBytes)
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::vector<uint8_t> bytes(size);
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size));
    // A short read also yields nullopt rather than a partly filled buffer.
    if (!in)
        return std::nullopt;
    return bytes;
}

bool FolderSharedObjectStore::Save(const std::string& key, std::span<const uint8_t> bytes) {
    std::string path = PathOf(key);
    if (path.empty())
        return false;
    std::error_code error;
    // Missing folders along the host and movie path are made first.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    if (error)
        return false;
    // Written beside and renamed, so that a crash never leaves half a file.
    std::string temporary = path + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!out)
            return false;
    }
    std::filesystem::rename(temporary, path, error);
    if (error) {
        // The temporary file is dropped, and the old file, if any, stays as it was.
        std::filesystem::remove(temporary, error);
        return false;
    }
    return true;
}

// Errors are ignored; a refused key or a missing file removes nothing.
void FolderSharedObjectStore::Remove(const std::string& key) {
    std::string path = PathOf(key);
    std::error_code error;
    if (!path.empty())
        std::filesystem::remove(path, error);
}

} // namespace core
