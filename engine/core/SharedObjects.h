#pragma once
// Where the shared objects of movies (SharedObject.getLocal) are kept: a key of the form
// "host/movie path/name" to the bytes of a .sol file. The player keeps them in files under
// the user's data folder; tools and tests keep them in memory.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace core {

class SharedObjectStore {
public:
    virtual ~SharedObjectStore() = default;
    virtual std::optional<std::vector<uint8_t>> Load(const std::string& key) = 0;
    virtual bool Save(const std::string& key, std::span<const uint8_t> bytes) = 0;
    virtual void Remove(const std::string& key) = 0;
};

class MemorySharedObjectStore : public SharedObjectStore {
public:
    std::optional<std::vector<uint8_t>> Load(const std::string& key) override;
    bool Save(const std::string& key, std::span<const uint8_t> bytes) override;
    void Remove(const std::string& key) override;

private:
    std::map<std::string, std::vector<uint8_t>> files_;
};

// One file per key: ROOT/host/movie path/name.sol. Keys with empty, "." or ".." parts are
// refused, so that no movie reaches outside the root.
class FolderSharedObjectStore : public SharedObjectStore {
public:
    explicit FolderSharedObjectStore(std::string root) : root_(std::move(root)) {}
    std::optional<std::vector<uint8_t>> Load(const std::string& key) override;
    bool Save(const std::string& key, std::span<const uint8_t> bytes) override;
    void Remove(const std::string& key) override;
    // The file of a key; empty when the key is refused.
    std::string PathOf(const std::string& key) const;

private:
    std::string root_;
};

// Files larger than this are not read back (Flash Player's own limit is far below it).
inline constexpr size_t kMaxSharedObjectBytes = 16 * 1024 * 1024;

} // namespace core
