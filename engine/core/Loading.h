#pragma once
// What a movie's scripts load while it plays: movies into clips and levels (loadMovie,
// loadMovieNum, MovieClipLoader) and variables (loadVariables, LoadVars). Requests go out
// through the host's fetcher, which may answer at once or later; answers are applied between
// frames, as Flash Player applies them.

#include "engine/core/Imports.h"
#include "engine/core/Movie.h"
#include "engine/core/avm1/Value.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace core {

namespace avm1 {
class Object;
}

struct FetchRequest {
    std::string url;         // as the script gave it
    std::string method;      // "GET" or "POST"
    std::string contentType; // of a POST body
    std::string body;
};

struct FetchResponse {
    bool ok = false;
    std::string error;
    std::vector<uint8_t> bytes;
};

// Reads what `url` names beside the movie at `movieUrl` by ResolveLocalFile's rule; web
// addresses are refused (only a host with a network reaches them).
FetchResponse FetchLocalFile(std::string_view movieUrl, std::string_view url);
// The file:// form of a path ("a/b.swf" -> "file:///a/b.swf"); addresses with a scheme stay.
std::string FileUrl(std::string_view pathOrUrl);
// `url` seen from the movie at `base`: relative addresses take the base's folder.
std::string ResolveUrl(std::string_view base, std::string_view url);
// Form data as Flash writes it: names and values with escape(), '&' between pairs.
std::string UrlEncodePair(std::string_view name, std::string_view value);
// "a=1&b=two+words" into pairs, decoding %XX and '+'.
std::vector<std::pair<std::string, std::string>> DecodeVariables(std::string_view text);

// One empty frame: what an unloaded clip or a file that is no movie shows.
std::shared_ptr<const TimelineData> EmptyTimeline();

class Loading {
public:
    enum class Kind { Movie, Variables, Data, Sound, Stream };
    struct Request {
        Kind kind = Kind::Movie;
        uint64_t clipId = 0;            // the clip loaded into, or whose variables are set
        int level = -1;                 // or this level
        avm1::Object* loader = nullptr; // the MovieClipLoader or LoadVars that asked
        FetchRequest fetch;
    };

    explicit Loading(Movie& movie);
    ~Loading();
    Loading(const Loading&) = delete;
    Loading& operator=(const Loading&) = delete;

    // Requests made before the host sets its fetcher go out with it.
    void SetFetcher(Fetcher fetcher);
    // Sends a request; a newer load into the same clip or level replaces an older one.
    void Start(Request request);
    // Applies what arrived since the last call; the movie calls it after each frame. Without
    // `sendUnfetched`, requests wait for the host's fetcher instead of going to the local
    // files: after the first frame the host may not have set it yet.
    void Update(bool sendUnfetched = true);
    // Loaded movies show their first frame; the movie calls it before each frame's advance.
    void StartArrived();
    // Forgets loads into a clip or level (unloadMovie).
    void Cancel(uint64_t clipId, int level);
    bool Busy() const { return !pending_.empty(); }
    // Objects waiting for an answer, kept alive by the collector.
    std::vector<avm1::Object*> Roots() const;

    // Empties a clip or level as unloadMovie does; the clip or level itself stays.
    void Unload(Timeline& timeline);
    // The address of the movie a timeline belongs to (_url), and that movie's facts.
    std::string UrlOf(const Timeline& timeline) const;
    int VersionOf(const Timeline& timeline) const;
    // Bytes of the movie a clip shows when it is a loaded movie's root; nullopt otherwise.
    std::optional<size_t> LoadedBytes(const Timeline& timeline) const;
    // The progress of a MovieClipLoader load into this clip: loaded and total bytes.
    std::optional<std::pair<size_t, size_t>> Progress(const Timeline& timeline) const;

private:
    struct Pending {
        uint64_t serial = 0;
        Request request;
        std::optional<FetchResponse> response;
        bool sent = false;
    };
    void Send(Pending& pending);
    // A movie loaded by a script: its bytes back the definitions and actions it brought.
    struct LoadedMovie {
        std::string url;
        size_t bytes = 0;
        ImportedFile file;
        std::shared_ptr<const TimelineData> root;
    };

    void Apply(Pending& pending);
    void ApplyMovie(Pending& pending);
    void ApplyVariables(Pending& pending);
    // The timeline shows `data` from its first frame; its objects and script variables go.
    void Replace(Timeline& timeline, std::shared_ptr<const TimelineData> data);
    LoadedMovie* Read(const std::string& url, std::vector<uint8_t> bytes, std::string& error);
    LoadedMovie* ReadImage(const std::string& url, const std::vector<uint8_t>& bytes);
    // Calls loader.broadcastMessage(event, target, args...).
    void Broadcast(avm1::Object* loader, const char* event, Timeline* target,
                   std::vector<avm1::Value> extra = {});
    const LoadedMovie* ContentOf(const Timeline& timeline) const;

    Movie& movie_;
    Fetcher fetcher_;
    uint64_t nextSerial_ = 1;
    std::deque<Pending> pending_;
    std::vector<std::unique_ptr<LoadedMovie>> loaded_;
    std::map<uint64_t, LoadedMovie*> content_; // timeline id -> the movie it shows
    std::map<uint64_t, std::pair<size_t, size_t>> progress_;
    // Clips whose loaded movie starts at the next frame, then waits for onLoadInit.
    std::vector<std::pair<uint64_t, avm1::Object*>> starting_, initializing_;
    bool updating_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true); // for late answers
};

} // namespace core
