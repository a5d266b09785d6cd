/*
 * Fetches the files a movie asks for and applies them when they arrive: whole movies or pictures
 * into clips and levels, variables into clips or loader objects, and raw data, sounds and streams
 * to their script objects. Start queues each request under a rising serial; Send hands it to the
 * host's fetcher, or reads a local file when none is set; the answer is stored against that serial
 * and only acted on in the next Update. A loaded movie is parsed once into a LoadedMovie whose
 * characters are mapped into the main dictionary. It then waits in starting_ until StartArrived
 * plays it, and in initializing_ until the next Update broadcasts onLoadInit. Helpers cover URL
 * resolution, form encoding and decoding, image sizes, and the movie's levels and navigation.
 */
#include "engine/core/Loading.h"

#include "engine/core/Unsupported.h"
#include "engine/core/avm1/Runtime.h"
#include "engine/swf/Reader.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace core {

namespace {

// Caps that bound memory: Read refuses a further distinct file past 256, FetchLocalFile refuses
// files over 256 << 20 bytes (256 MiB), and Start drops requests while 1000 already wait.
constexpr size_t kMaxLoadedMovies = 256;         // distinct files a movie may load
constexpr size_t kMaxLoadBytes = 256u << 20;     // one answer
constexpr size_t kMaxPending = 1000;             // requests waiting at once

bool HasScheme(std::string_view url) {
    size_t colon = url.find(':');
    if (colon == std::string_view::npos || colon < 2) // "C:" is a drive, not a scheme
        return false;
    size_t slash = url.find('/');
    return slash == std::string_view::npos || colon < slash;
}

// Returns -1 for a character that is not a hex digit, which lets UrlDecode keep a malformed escape
// as plain text.
int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Form decoding: '+' becomes a space and a well-formed %XX becomes one byte. "a%20b+c" gives "a b
// c"; "%zz" and a '%' too close to the end are copied unchanged.
std::string UrlDecode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') {
            out += ' ';
        } else if (s[i] == '%' && i + 2 < s.size() && HexValue(s[i + 1]) >= 0 &&
                   HexValue(s[i + 2]) >= 0) {
            out += char(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Form encoding, applied to each byte: letters, digits and * - . _ stay, a space becomes '+', and
// anything else becomes %XX in uppercase hex. "a b&c" gives "a+b%26c"; a multibyte UTF-8 character
// gives one escape per byte.
void FormEscape(std::string& out, std::string_view s) {
    static const char* hex = "0123456789ABCDEF";
    for (unsigned char c : s) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '*' || c == '-' || c == '.' || c == '_') {
            out += char(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
}

// The pixel size of a PNG, GIF or JPEG image; nullopt for anything else.
std::optional<std::pair<uint32_t, uint32_t>> ImageSize(const std::vector<uint8_t>& b) {
    // Reads a big-endian 16-bit value at i; the checks on each branch keep every read inside b.
    auto be16 = [&](size_t i) { return uint32_t(b[i] << 8 | b[i + 1]); };
    // PNG keeps its width and height as 32-bit big-endian values at bytes 16 and 20, each built
    // here from two 16-bit halves.
    if (b.size() >= 24 && b[0] == 0x89 && b[1] == 'P' && b[2] == 'N' && b[3] == 'G')
        return std::pair{be16(16) << 16 | be16(18), be16(20) << 16 | be16(22)};
    // GIF keeps its width and height as little-endian 16-bit values at bytes 6 and 8.
    if (b.size() >= 10 && b[0] == 'G' && b[1] == 'I' && b[2] == 'F')
        return std::pair{uint32_t(b[6] | b[7] << 8), uint32_t(b[8] | b[9] << 8)};
    if (b.size() >= 4 && b[0] == 0xFF && b[1] == 0xD8) {
        // Walks the JPEG segments one by one; i + 9 < size keeps every byte up to i + 8 readable,
        // enough for a start-of-frame header.
        for (size_t i = 2; i + 9 < b.size();) {
            // Each segment must start with 0xFF; anything else ends the search with no size.
            if (b[i] != 0xFF)
                return std::nullopt;
            uint8_t marker = b[i + 1];
            // A run of 0xFF bytes is padding before a marker, so it is skipped one byte at a time.
            if (marker == 0xFF) {
                ++i;
                continue;
            }
            // Start of frame: height, then width.
            if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
                marker != 0xCC)
                return std::pair{be16(i + 7), be16(i + 5)};
            // Skips the two marker bytes plus the segment length, which counts its own two bytes.
            i += 2 + be16(i + 2);
        }
    }
    return std::nullopt;
}

} // namespace

FetchResponse FetchLocalFile(std::string_view movieUrl, std::string_view url) {
    FetchResponse response;
    std::string_view name = url;
    if (name.starts_with("file:///"))
        name.remove_prefix(7);
    std::optional<std::string> path = ResolveLocalFile(movieUrl, name, response.error);
    if (!path)
        return response;
    std::ifstream in(*path, std::ios::binary);
    if (!in) {
        response.error = "cannot read " + std::string(url);
        return response;
    }
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    // tellg gives -1 when the stream cannot report a position; that and files over the cap fail
    // before any buffer is made.
    if (size < 0 || size_t(size) > kMaxLoadBytes) {
        response.error = "file too large: " + std::string(url);
        return response;
    }
    in.seekg(0);
    response.bytes.resize(size_t(size));
    in.read(reinterpret_cast<char*>(response.bytes.data()), size);
    // ok comes from the stream's state after the read, so a short read counts as a failure.
    response.ok = bool(in);
    if (!response.ok)
        response.error = "cannot read " + std::string(url);
    return response;
}

std::string FileUrl(std::string_view pathOrUrl) {
    if (HasScheme(pathOrUrl))
        return std::string(pathOrUrl);
    std::string path(pathOrUrl);
    for (char& c : path)
        if (c == '\\')
            c = '/';
    return path.starts_with("/") ? "file://" + path : "file:///" + path;
}

std::string ResolveUrl(std::string_view base, std::string_view url) {
    if (HasScheme(url) || base.empty())
        return std::string(url);
    std::string b = FileUrl(base);
    b = b.substr(0, b.find_first_of("?#"));
    if (url.starts_with("/")) {
        size_t authority = b.find("://");
        size_t pathStart =
            authority == std::string::npos ? 0 : b.find('/', authority + 3);
        return (pathStart == std::string::npos ? b : b.substr(0, pathStart)) + std::string(url);
    }
    size_t slash = b.rfind('/');
    return (slash == std::string::npos ? std::string() : b.substr(0, slash + 1)) +
           std::string(url);
}

std::string UrlEncodePair(std::string_view name, std::string_view value) {
    std::string out;
    FormEscape(out, name);
    out += '=';
    FormEscape(out, value);
    return out;
}

// Splits a query or variables text on '&', then on the first '=' of each piece, decoding both
// halves after splitting, so "%26" stays inside a value. "a=1&&b&=x" gives (a, "1") and (b, ""):
// empty pieces and empty names are dropped. The loop runs while at <= size so the last piece is
// read even with no trailing '&'.
std::vector<std::pair<std::string, std::string>> DecodeVariables(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> out;
    size_t at = 0;
    while (at <= text.size()) {
        size_t end = text.find('&', at);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view pair = text.substr(at, end - at);
        if (!pair.empty()) {
            size_t eq = pair.find('=');
            std::string name = UrlDecode(pair.substr(0, eq));
            std::string value =
                eq == std::string_view::npos ? std::string() : UrlDecode(pair.substr(eq + 1));
            if (!name.empty())
                out.emplace_back(std::move(name), std::move(value));
        }
        at = end + 1;
    }
    return out;
}

// One shared timeline of a single empty frame, built on first use and given to new levels and to
// clips whose content is unloaded or unreadable.
std::shared_ptr<const TimelineData> EmptyTimeline() {
    static const auto empty = [] {
        auto data = std::make_shared<TimelineData>();
        data->frames.emplace_back();
        return std::shared_ptr<const TimelineData>(std::move(data));
    }();
    return empty;
}

// ---- The queue of loads --------------------------------------------------------------------

Loading::Loading(Movie& movie) : movie_(movie) {}

// Fetch callbacks that outlive this object hold only a weak copy of the token, and see false or an
// expired pointer and do nothing.
Loading::~Loading() {
    *alive_ = false;
}

// Queues a request. A new movie load replaces any earlier movie load for the same clip or level,
// so the last one wins. Without a fetcher the request waits unsent until SetFetcher, or an Update
// told to send unfetched requests.
void Loading::Start(Request request) {
    if (pending_.size() >= kMaxPending) {
        ReportUnsupported("more loads at once than the engine allows");
        return;
    }
    if (request.kind == Kind::Movie)
        Cancel(request.clipId, request.level);
    Pending& pending = pending_.emplace_back();
    pending.serial = nextSerial_++;
    pending.request = std::move(request);
    if (fetcher_)
        Send(pending);
}

void Loading::SetFetcher(Fetcher fetcher) {
    fetcher_ = std::move(fetcher);
    // Requests of the first frame, made before the host could say how to fetch, go now.
    Update();
}

// The callback finds its request by serial rather than by reference, since pending_ is a vector
// whose elements move and are erased. It keeps only the first answer, and drops any answer to a
// request cancelled meanwhile. With no fetcher, the local file is read at once and done runs
// before Send returns.
void Loading::Send(Pending& pending) {
    pending.sent = true;
    const FetchRequest fetch = pending.request.fetch;
    std::weak_ptr<bool> alive = alive_;
    uint64_t serial = pending.serial;
    FetchDone done = [this, alive, serial](FetchResponse response) {
        auto token = alive.lock();
        if (!token || !*token)
            return; // the movie is gone
        for (Pending& p : pending_)
            if (p.serial == serial && !p.response)
                p.response = std::move(response);
    };
    if (fetcher_)
        fetcher_(fetch, std::move(done));
    else
        done(FetchLocalFile(movie_.Url(), fetch.url));
}

// Removes only movie loads: by level when level is 0 or more, by clip id otherwise. Requests
// already sent are dropped too, so their later answers find no serial.
void Loading::Cancel(uint64_t clipId, int level) {
    std::erase_if(pending_, [&](const Pending& p) {
        return p.request.kind == Kind::Movie &&
               (level >= 0 ? p.request.level == level : p.request.clipId == clipId);
    });
}

// Every script loader object the queue still refers to: those of loads waiting to start, to get
// onLoadInit, or to be answered.
std::vector<avm1::Object*> Loading::Roots() const {
    std::vector<avm1::Object*> roots;
    for (const auto& list : {starting_, initializing_})
        for (const auto& [id, loader] : list)
            if (loader)
                roots.push_back(loader);
    for (const Pending& p : pending_)
        if (p.request.loader)
            roots.push_back(p.request.loader);
    return roots;
}

// updating_ makes a nested call, from scripts run here, return at once. The steps run in order:
// onLoadInit for clips started last tick, sending of unsent requests, then applying the answers
// present at that point.
void Loading::Update(bool sendUnfetched) {
    if (updating_)
        return;
    updating_ = true;
    // The clips that showed a loaded movie's first frame in this tick, newest first.
    auto started = std::exchange(initializing_, {});
    for (auto it = started.rbegin(); it != started.rend(); ++it) {
        // The clip may have been removed since it started, and then gets no onLoadInit.
        if (Timeline* timeline = movie_.FindTimeline(it->first)) {
            movie_.Script().BeginTick();
            Broadcast(it->second, "onLoadInit", timeline);
            movie_.DrainActions();
        }
    }
    for (size_t i = 0; i < pending_.size(); ++i)
        if (!pending_[i].sent && (fetcher_ || sendUnfetched))
            Send(pending_[i]);
    // What arrived before this call; answers to requests made meanwhile wait a frame.
    std::vector<uint64_t> ready;
    for (const Pending& p : pending_)
        if (p.response)
            ready.push_back(p.serial);
    for (uint64_t serial : ready) {
        auto it = std::find_if(pending_.begin(), pending_.end(),
                               [&](const Pending& p) { return p.serial == serial; });
        if (it == pending_.end())
            continue; // cancelled by an earlier answer's scripts
        // Each request is taken out of the queue before Apply, so scripts that start or cancel
        // loads cannot disturb it and it is applied once.
        Pending pending = std::move(*it);
        pending_.erase(it);
        Apply(pending);
    }
    updating_ = false;
}

// Each answer runs in a tick of its own: BeginTick before its scripts and DrainActions after, so
// actions it queues run before the next answer.
void Loading::Apply(Pending& pending) {
    avm1::Runtime& rt = movie_.Script();
    rt.BeginTick();
    if (pending.request.kind == Kind::Movie)
        ApplyMovie(pending);
    else if (pending.request.kind == Kind::Sound && pending.request.loader)
        avm1::SoundArrived(rt, pending.request.loader,
                           pending.response ? *pending.response : FetchResponse{});
    else if (pending.request.kind == Kind::Stream && pending.request.loader)
        avm1::NetStreamArrived(rt, pending.request.loader,
                               pending.response ? *pending.response : FetchResponse{});
    else
        ApplyVariables(pending);
    movie_.DrainActions();
}

// Parses a SWF answer into a LoadedMovie, or reuses an earlier one with the same address and byte
// count without parsing again. Its character ids pass through ImportedId into the main
// dictionary's id space; returns nullptr with error set when the cap is hit or the file does not
// parse.
Loading::LoadedMovie* Loading::Read(const std::string& url, std::vector<uint8_t> bytes,
                                    std::string& error) {
    for (auto& known : loaded_)
        if (known->url == url && known->bytes == bytes.size())
            return known.get(); // its characters are in the dictionary already
    if (loaded_.size() >= kMaxLoadedMovies) {
        error = "more loaded movies than the engine allows";
        return nullptr;
    }
    auto movie = std::make_unique<LoadedMovie>();
    movie->url = url;
    movie->bytes = bytes.size();
    if (!swf::ReadMovie(bytes, movie->file.file, error))
        return nullptr;
    movie->file.path = url;
    movie->file.Index();
    movie_.ReserveOwnIds();
    ImportedFile& from = movie->file;
    IdMapping to = [&](uint16_t id) { return movie_.ImportedId(from, id); };
    auto data = std::make_shared<TimelineData>(
        *TimelineData::Build(from.file.tags, from.file.version, true));
    // An ActionScript 3 movie shows its frames; its scripts are not ActionScript 1 or 2.
    bool avm2 = false;
    // Tags 72 and 82, or a FileAttributes whose first byte has bit 0x08 in a version 9 or later
    // file, mark the file as ActionScript 3, whose action blocks and init actions are then
    // dropped.
    for (const swf::Tag& tag : from.file.tags)
        avm2 |= tag.code == 72 || tag.code == 82 ||
                (tag.code == swf::TagCode::FileAttributes && !tag.body.empty() &&
                 (tag.body[0] & 0x08) && from.file.version >= 9);
    if (avm2) {
        ReportUnsupported("loaded ActionScript 3 movie (its scripts do not run)");
        from.initActions.clear();
    }
    for (FrameData& frame : data->frames) {
        // Characters reach the dictionary through the id mapping, so the frames keep no definition
        // commands of their own.
        frame.definitions.clear(); // defined through the id mapping instead
        if (avm2)
            std::erase_if(frame.commands, [](const FrameCommand& command) {
                return std::holds_alternative<ActionBlock>(command);
            });
        for (FrameCommand& command : frame.commands)
            if (auto* block = std::get_if<ActionBlock>(&command); block && block->initSprite)
                block->initSprite = to(*block->initSprite);
    }
    RemapTimeline(*data, to);
    for (const auto& [name, id] : from.exports)
        movie_.avm1_->AddExport(name, to(id));
    movie->root = std::move(data);
    return loaded_.emplace_back(std::move(movie)).get();
}

// Loads a PNG, GIF or JPEG as a one-frame movie, or gives nullptr for other bytes, for a side of 0
// or over 8191 pixels, or when no ids remain. The picture uses ids 1 and 2 of its own numbering,
// mapped through ImportedId like a SWF's.
Loading::LoadedMovie* Loading::ReadImage(const std::string& url,
                                         const std::vector<uint8_t>& bytes) {
    auto size = ImageSize(bytes);
    if (!size || size->first == 0 || size->second == 0 || size->first > 8191 ||
        size->second > 8191)
        return nullptr;
    for (auto& known : loaded_)
        if (known->url == url && known->bytes == bytes.size())
            return known.get();
    if (loaded_.size() >= kMaxLoadedMovies)
        return nullptr;
    // A picture loads as a movie of one frame that shows it at its top-left corner.
    auto movie = std::make_unique<LoadedMovie>();
    movie->url = url;
    movie->bytes = bytes.size();
    movie->file.path = url;
    movie_.ReserveOwnIds();
    uint16_t bitmapId = movie_.ImportedId(movie->file, 1);
    uint16_t shapeId = movie_.ImportedId(movie->file, 2);
    if (!bitmapId || !shapeId)
        return nullptr;
    swf::DefineBitsJpeg bitmap;
    bitmap.id = bitmapId;
    bitmap.version = 2; // JPEG, PNG or GIF data
    bitmap.imageData = bytes;
    movie_.dictionary_.Add(bitmapId, std::move(bitmap));
    // Pixels to twips: a 100 by 50 picture gives a rectangle 2000 by 1000 twips.
    const int32_t w = int32_t(size->first) * 20, h = int32_t(size->second) * 20;
    swf::DefineShape shape;
    shape.id = shapeId;
    shape.version = 3;
    shape.bounds.xMax = w;
    shape.bounds.yMax = h;
    swf::FillStyle fill;
    fill.type = swf::FillType::ClippedBitmap;
    // The fill matrix scales the bitmap by 20, so one image pixel covers one 20-twip pixel of the
    // shape.
    fill.matrix.a = fill.matrix.d = 20; // a pixel is 20 twips
    fill.bitmapId = bitmapId;
    shape.shape.fillStyles.push_back(fill);
    swf::ShapeRecord start;
    start.hasMove = true;
    start.fillStyle1 = 1;
    shape.shape.records.push_back(start);
    // From the move to the origin, four edges trace the rectangle: right by w, down by h, left,
    // and up back to the start.
    for (auto [dx, dy] : {std::pair{w, 0}, {0, h}, {-w, 0}, {0, -h}}) {
        swf::ShapeRecord edge;
        edge.kind = swf::ShapeRecord::Kind::StraightEdge;
        edge.deltaX = dx;
        edge.deltaY = dy;
        shape.shape.records.push_back(edge);
    }
    movie_.dictionary_.Add(shapeId, std::move(shape));
    auto data = std::make_shared<TimelineData>();
    swf::PlaceObject place;
    place.version = 2;
    place.depth = 1;
    place.characterId = shapeId;
    place.matrix = swf::Matrix{};
    data->frames.emplace_back().commands.emplace_back(std::move(place));
    movie->root = std::move(data);
    return loaded_.emplace_back(std::move(movie)).get();
}

// Calls loader.broadcastMessage(event, clip or undefined, extra...). A script throw is swallowed;
// an abort is reported, and neither stops the caller.
void Loading::Broadcast(avm1::Object* loader, const char* event, Timeline* target,
                        std::vector<avm1::Value> extra) {
    if (!loader)
        return;
    avm1::Runtime& rt = movie_.Script();
    std::vector<avm1::Value> args;
    args.emplace_back(event);
    args.push_back(target ? avm1::Value(rt.ClipObject(*target)) : avm1::Value());
    for (auto& v : extra)
        args.push_back(std::move(v));
    try {
        rt.CallMethod(avm1::Value(loader), "broadcastMessage", args);
    } catch (const avm1::ScriptThrow&) {
    } catch (const avm1::ScriptAbort& abort) {
        rt.ReportError(abort.reason);
    }
}

// Puts a loaded movie or picture into a clip or level. A level that does not exist yet is created
// here; a clip that has gone is left alone. After each broadcast the target is looked up again by
// id, since the listener may have removed it.
void Loading::ApplyMovie(Pending& pending) {
    const Request& request = pending.request;
    Timeline* target =
        request.level >= 0 ? movie_.Level(request.level) : movie_.FindTimeline(request.clipId);
    if (request.level < 0 && !target)
        return; // the clip went away meanwhile
    avm1::Object* loader = request.loader;
    const FetchResponse& response = *pending.response;
    if (!response.ok) {
        // A failed fetch only tells listeners; the target's content is not touched.
        Broadcast(loader, "onLoadError", target, {avm1::Value("URLNotFound"), avm1::Value(0)});
        return;
    }
    std::string url = ResolveUrl(movie_.Url(), request.fetch.url);
    std::string error;
    LoadedMovie* loaded = Read(url, response.bytes, error);
    const bool isSwf = loaded;
    if (!loaded)
        loaded = ReadImage(url, response.bytes);
    if (!loaded)
        ReportUnsupported("loadMovie of a file that is not a SWF movie (loaded as empty)");
    // A movie loaded into _level0 takes the whole stage: every other level goes, and the
    // clock and background follow the new movie (a picture brings neither).
    if (request.level == 0) {
        // Level 0 is root_, kept apart from levels_, so clearing levels_ removes every other level
        // while the target stays.
        movie_.levels_.clear();
        if (isSwf)
            movie_.TakeRateAndBackground(loaded->file.file);
    }
    if (!target) {
        auto level = std::make_unique<Timeline>(movie_, EmptyTimeline(), nullptr,
                                                movie_.NewInstanceId(), 0);
        target = level.get();
        movie_.levels_[request.level] = std::move(level);
    }
    uint64_t id = target->InstanceId();
    Broadcast(loader, "onLoadStart", target);
    if (!(target = movie_.FindTimeline(id)))
        return;
    // The new content shows its first frame at the next frame.
    Replace(*target, loaded ? loaded->root : EmptyTimeline());
    // The new content stays stopped until StartArrived plays it at the next frame.
    target->playing_ = false;
    // The variables of the address's query are the new movie's from its first frame.
    if (isSwf)
        if (size_t query = request.fetch.url.find('?'); query != std::string::npos) {
            avm1::Runtime& rt = movie_.Script();
            avm1::Value clip(rt.ClipObject(*target));
            for (const auto& [name, value] : DecodeVariables(request.fetch.url.substr(query + 1)))
                rt.SetMember(clip, name, avm1::Value(value));
        }
    if (loaded)
        content_[id] = loaded;
    size_t size = loaded ? loaded->bytes : 0;
    // The whole answer has arrived, so loaded and total bytes are the same; a file read as empty
    // reports 0 of 0.
    progress_[id] = {size, size};
    starting_.push_back({id, loader});
    Broadcast(loader, "onLoadProgress", target,
              {avm1::Value(double(size)), avm1::Value(double(size))});
    if ((target = movie_.FindTimeline(id)))
        Broadcast(loader, "onLoadComplete", target, {avm1::Value(0)});
}

// Plays each clip that loaded since the last frame, queues the Load clip event for clips (not
// levels), and passes each to initializing_, where the next Update broadcasts onLoadInit.
void Loading::StartArrived() {
    for (auto& [id, loader] : starting_) {
        Timeline* timeline = movie_.FindTimeline(id);
        if (!timeline)
            continue;
        timeline->playing_ = true;
        timeline->bornTick_ = movie_.Tick(); // its first frame is this tick's
        timeline->Start();
        if (timeline->Parent())
            movie_.queue_.push_back({id, nullptr, swf::ClipEvent::Load});
        initializing_.push_back({id, loader});
    }
    starting_.clear();
}

// Gives a clip new content in place. Names are collected first and removed after, so the property
// set is not changed while ForEach walks it; $version and _lockroot, in any case, stay. Children
// go one depth at a time, the frame goes back to the first, and the clip's entries in content_,
// progress_, starting_ and initializing_ go, so callers set new ones afterwards.
void Loading::Replace(Timeline& timeline, std::shared_ptr<const TimelineData> data) {
    avm1::Runtime& rt = movie_.Script();
    // The clip keeps its place and name; what scripts put on it goes with the old content.
    avm1::Object* object = rt.ClipObject(timeline);
    std::vector<std::string> names;
    object->ForEach([&](const avm1::Property& p) {
        if (p.name != "$version" && avm1::ToLower(p.name) != "_lockroot")
            names.push_back(p.name);
    });
    for (const std::string& name : names)
        object->Remove(name, false);
    object->proto = rt.clipProto;
    while (!timeline.objects_.empty())
        timeline.RemoveAt(timeline.objects_.begin()->first);
    timeline.data_ = std::move(data);
    timeline.current_ = 0;
    timeline.playing_ = true;
    timeline.drawing_.reset();
    content_.erase(timeline.InstanceId());
    progress_.erase(timeline.InstanceId());
    auto gone = [&](const std::pair<uint64_t, avm1::Object*>& p) {
        return p.first == timeline.InstanceId();
    };
    std::erase_if(starting_, gone);
    std::erase_if(initializing_, gone);
}

// Pending movie loads for the same level or clip are cancelled first, so an answer arriving later
// cannot bring back the content being removed.
void Loading::Unload(Timeline& timeline) {
    // A level stays, empty, as in Flash Player: scripts still see _levelN.
    if (!timeline.Parent()) {
        Cancel(0, movie_.LevelOf(timeline));
    } else {
        Cancel(timeline.InstanceId(), -1);
    }
    // onUnload runs now, before the content and the clip's variables go.
    movie_.Script().RunClipEvent(timeline.InstanceId(), swf::ClipEvent::Unload);
    Replace(timeline, EmptyTimeline());
    // An unloaded clip stays stopped on its single empty frame.
    timeline.playing_ = false;
}

// Delivers text answers. A UTF-8 byte order mark is cut first. Raw data goes to the loader's
// onData, as a string on success and undefined on failure. Variables go to a loader object when
// there is one, or else to the target clip, which then gets the Data clip event. A failed answer
// sets no variables.
void Loading::ApplyVariables(Pending& pending) {
    avm1::Runtime& rt = movie_.Script();
    const Request& request = pending.request;
    const FetchResponse& response = *pending.response;
    std::string text(response.bytes.begin(), response.bytes.end());
    if (text.starts_with("\xEF\xBB\xBF"))
        text.erase(0, 3);
    if (request.kind == Kind::Data) {
        if (!request.loader)
            return;
        avm1::Value src = response.ok ? avm1::Value(text) : avm1::Value();
        avm1::Object* loader = request.loader;
        // Both counts are the full answer length, since the whole answer arrives at once.
        loader->Define("_bytesLoaded", avm1::Value(double(response.bytes.size())), rt.Caseless(),
                       avm1::PropFlag::DontEnum);
        loader->Define("_bytesTotal", avm1::Value(double(response.bytes.size())), rt.Caseless(),
                       avm1::PropFlag::DontEnum);
        try {
            rt.CallMethod(avm1::Value(loader), "onData", std::span<const avm1::Value>(&src, 1));
        } catch (const avm1::ScriptThrow&) {
        } catch (const avm1::ScriptAbort& abort) {
            rt.ReportError(abort.reason);
        }
        return;
    }
    if (request.loader) {
        if (response.ok)
            for (const auto& [name, value] : DecodeVariables(text))
                rt.SetMember(avm1::Value(request.loader), name, avm1::Value(value));
        return;
    }
    Timeline* target = request.level >= 0 ? movie_.Level(request.level)
                                          : movie_.FindTimeline(request.clipId);
    if (!target || !response.ok)
        return;
    avm1::Value clip(rt.ClipObject(*target));
    for (const auto& [name, value] : DecodeVariables(text))
        rt.SetMember(clip, name, avm1::Value(value));
    movie_.ClipEvent(*target, swf::ClipEvent::Data);
}

// ---- What the clips show -------------------------------------------------------------------

const Loading::LoadedMovie* Loading::ContentOf(const Timeline& timeline) const {
    // Walks up the parents, so a clip nested inside loaded content reports the movie that brought
    // it.
    for (const Timeline* t = &timeline; t; t = t->Parent()) {
        auto it = content_.find(t->InstanceId());
        if (it != content_.end())
            return it->second;
    }
    return nullptr;
}

std::string Loading::UrlOf(const Timeline& timeline) const {
    if (const LoadedMovie* loaded = ContentOf(timeline))
        return loaded->url;
    // Timelines of the main movie report the main movie's address as a file URL.
    return FileUrl(movie_.Url());
}

int Loading::VersionOf(const Timeline& timeline) const {
    if (const LoadedMovie* loaded = ContentOf(timeline))
        return loaded->file.file.version;
    return movie_.Version();
}

// Unlike ContentOf, checks only this clip, so its children report no byte count of their own.
std::optional<size_t> Loading::LoadedBytes(const Timeline& timeline) const {
    auto it = content_.find(timeline.InstanceId());
    if (it == content_.end())
        return std::nullopt;
    return it->second->bytes;
}

std::optional<std::pair<size_t, size_t>> Loading::Progress(const Timeline& timeline) const {
    auto it = progress_.find(timeline.InstanceId());
    if (it == progress_.end())
        return std::nullopt;
    return it->second;
}

// ---- The movie's side ----------------------------------------------------------------------

void Movie::SetFetcher(Fetcher fetcher) {
    loading_->SetFetcher(std::move(fetcher));
}

// Handles getURL-style requests. An "fscommand:" prefix, in any case, sends the rest of the
// address as an FSCommand; "javascript:" addresses do nothing. Other requests go to the host's
// callback when one is set, or else to ScriptGetUrl, with 2 for POST and 1 for any other method.
void Movie::Navigate(const FetchRequest& request, const std::string& window) {
    std::string lower = avm1::ToLower(request.url);
    if (lower.starts_with("fscommand:")) {
        ScriptFsCommand(request.url.substr(10), window);
        return;
    }
    if (lower.starts_with("javascript:"))
        return; // scripts of a web page run nothing here
    // "blank" in any case is the browser's new window, as Flash Player names it.
    std::string target = window;
    if (std::string t = avm1::ToLower(window); t == "blank" || t == "_blank")
        target = "_blank";
    if (onNavigate_)
        onNavigate_(request, target);
    else
        ScriptGetUrl(request.url, target, request.method == "POST" ? 2 : 1);
}

// Level 0 is always root_; another number gives nullptr until a load creates that level.
Timeline* Movie::Level(int number) {
    if (number == 0)
        return root_.get();
    auto it = levels_.find(number);
    return it == levels_.end() ? nullptr : it->second.get();
}

// Returns -1 for any timeline that is not a level.
int Movie::LevelOf(const Timeline& timeline) const {
    if (&timeline == root_.get())
        return 0;
    for (const auto& [number, level] : levels_)
        if (level.get() == &timeline)
            return number;
    return -1;
}

std::vector<Timeline*> Movie::Levels() {
    // The root comes first, then the other levels in levels_' own order.
    std::vector<Timeline*> out{root_.get()};
    for (auto& [number, level] : levels_)
        out.push_back(level.get());
    return out;
}

std::vector<const Timeline*> Movie::Levels() const {
    std::vector<const Timeline*> out{root_.get()};
    for (const auto& [number, level] : levels_)
        out.push_back(level.get());
    return out;
}

} // namespace core
