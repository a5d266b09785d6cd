/*
 * Imports characters from another local movie into this one. ResolveLocalFile confines an import
 * address to a regular file inside the importing movie's folder, and DecodeImportAssets reads the
 * address and the name/id pairs. Movie::Import reads each distinct file once into an ImportedFile,
 * indexes its tags, and defines each requested export under the importer's id. Source characters
 * not yet mapped get ids from ImportedId, which counts down from nextFreeId_ past ids the movie
 * reserves, so ReserveOwnIds must fill that set first. Each file's ids map means every source
 * character is defined at most once.
 */
#include "engine/core/Imports.h"

#include "engine/core/Movie.h"
#include "engine/core/Unsupported.h"
#include "engine/core/avm1/Runtime.h"
#include "engine/swf/Reader.h"

#include <filesystem>
#include <system_error>

namespace core {

namespace fs = std::filesystem;

namespace {

// Upper bound on distinct files in imports_; an import that needs one more file is refused.
constexpr size_t kMaxImportedFiles = 64;

// ASCII-only lower-casing, so "MyClip" and "myclip" find the same export; bytes outside A-Z, UTF-8
// sequences included, pass through unchanged.
std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// "http:", "file:", "C:": anything that names a scheme or a drive.
bool HasScheme(std::string_view url) {
    size_t colon = url.find(':');
    if (colon == std::string_view::npos)
        return false;
    size_t slash = url.find('/');
    return slash == std::string_view::npos || colon < slash;
}

// Compares whole components: under folder /m/movies, /m/movies/a.swf is inside but
// /m/movies2/a.swf is not. The folder itself also counts as inside.
bool IsUnder(const fs::path& path, const fs::path& folder) {
    auto [f, p] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return f == folder.end();
}

// Fills whose bitmapId is 0xFFFF keep it; every other fill, and each line style that has a fill,
// goes through `to`.
void RemapShapeStyles(std::vector<swf::FillStyle>& fills, std::vector<swf::LineStyle>& lines,
                      const IdMapping& to) {
    for (auto& fill : fills)
        if (fill.bitmapId != 0xFFFF)
            fill.bitmapId = to(fill.bitmapId);
    for (auto& line : lines)
        if (line.hasFill && line.fill.bitmapId != 0xFFFF)
            line.fill.bitmapId = to(line.fill.bitmapId);
}

} // namespace

std::optional<std::string> ResolveLocalFile(std::string_view movieUrl, std::string_view url,
                                            std::string& error) {
    std::string_view base = movieUrl;
    if (base.starts_with("file://"))
        base.remove_prefix(7);
    else if (HasScheme(base)) {
        error = "a movie from the web reads no local files";
        return std::nullopt;
    }
    if (base.empty()) {
        error = "the movie's own folder is not known";
        return std::nullopt;
    }
    // The query of an address names no file.
    std::string name(url.substr(0, url.find_first_of("?#")));
    // "sub\lib.swf" then splits into the components sub and lib.swf.
    for (char& c : name)
        if (c == '\\')
            c = '/';
    // An empty name also comes from an address that starts with ? or #.
    if (name.empty() || name.front() == '/' || HasScheme(name)) {
        error = "not a path inside the movie's folder: " + std::string(url);
        return std::nullopt;
    }
    fs::path relative;
    // Any ".." is refused rather than resolved; "." and the empty parts from "a//b" or a trailing
    // slash are dropped, so "./a//b/" becomes a/b.
    for (const fs::path& part : fs::path(name)) {
        if (part == "..") {
            error = "not a path inside the movie's folder: " + std::string(url);
            return std::nullopt;
        }
        if (!part.empty() && part != ".")
            relative /= part;
    }
    std::error_code ec;
    // The folder is the parent of the movie's own file; folder and file both go through
    // weakly_canonical, so IsUnder compares paths of the same form.
    fs::path folder = fs::weakly_canonical(fs::absolute(fs::path(base), ec).parent_path(), ec);
    fs::path file = fs::weakly_canonical(folder / relative, ec);
    // A link inside the folder may still point out of it.
    if (ec || !IsUnder(file, folder)) {
        error = "not a path inside the movie's folder: " + std::string(url);
        return std::nullopt;
    }
    // is_regular_file follows links, so a directory or a missing target ends here.
    if (!fs::is_regular_file(file, ec)) {
        error = "no such file: " + std::string(url);
        return std::nullopt;
    }
    // Import compares this canonical path to tell whether a file was already read.
    return file.string();
}

bool DecodeImportAssets(const swf::Tag& tag, ImportAssetsTag& out) {
    out = {};
    swf::ByteReader r(tag.body);
    out.url = r.String();
    // ImportAssets2 has two reserved bytes between the address and the count.
    if (tag.code == swf::TagCode::ImportAssets2)
        r.Skip(2); // reserved: 1, 0
    else if (tag.code != swf::TagCode::ImportAssets)
        return false;
    unsigned count = r.U16();
    // The loop stops once the reader fails, so pairs read before damage stay in out.assets while
    // the result is false.
    for (unsigned i = 0; i < count && r.Ok(); ++i) {
        swf::ExportedAsset asset;
        asset.characterId = r.U16();
        // An id with no byte left for its name fails the reader, so a half-read pair is never
        // added.
        if (r.AtEnd()) {
            r.Fail();
            break;
        }
        asset.name = r.String();
        out.assets.push_back(std::move(asset));
    }
    return r.Ok();
}

void ImportedFile::Index() {
    // The stored pointers refer into file.tags, which must stay unchanged afterwards; a repeated
    // character id keeps its first definition.
    for (const swf::Tag& tag : file.tags) {
        using namespace swf::TagCode;
        if (auto id = swf::DefinedCharacterId(tag)) {
            definitions.try_emplace(*id, &tag);
        } else if ((tag.code == DefineFontInfo || tag.code == DefineFontInfo2) &&
                   tag.body.size() >= 2) {
            // These bodies begin with the little-endian id of their font or sprite: bytes 0x34
            // 0x12 give 0x1234. Several tags per id stay in file order.
            fontInfos[uint16_t(tag.body[0] | tag.body[1] << 8)].push_back(&tag);
        } else if (tag.code == DoInitAction && tag.body.size() >= 2) {
            initActions[uint16_t(tag.body[0] | tag.body[1] << 8)].push_back(&tag);
        } else if (tag.code == ExportAssets) {
            std::vector<swf::ExportedAsset> assets;
            swf::DecodeExportAssets(tag, assets);
            // The first export of a lower-cased name wins.
            for (auto& asset : assets)
                exports.try_emplace(Lower(asset.name), asset.characterId);
        } else if (tag.code == ImportAssets || tag.code == ImportAssets2) {
            ReportUnsupported("ImportAssets inside an imported movie");
        }
    }
}

void RemapCharacter(Character& character, const IdMapping& to) {
    // Only shapes, morph shapes, texts, buttons and edit texts are rewritten; shapes remap both
    // their initial styles and those each record introduces.
    std::visit(
        [&](auto& c) {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, swf::DefineShape>) {
                RemapShapeStyles(c.shape.fillStyles, c.shape.lineStyles, to);
                for (auto& record : c.shape.records)
                    RemapShapeStyles(record.newFillStyles, record.newLineStyles, to);
            } else if constexpr (std::is_same_v<T, swf::DefineMorphShape>) {
                for (auto& fill : c.fillStyles)
                    if (fill.bitmapId != 0xFFFF)
                        fill.bitmapId = to(fill.bitmapId);
                for (auto& line : c.lineStyles)
                    if (line.hasFill && line.fill.bitmapId != 0xFFFF)
                        line.fill.bitmapId = to(line.fill.bitmapId);
            } else if constexpr (std::is_same_v<T, swf::DefineText>) {
                for (auto& record : c.records)
                    if (record.fontId)
                        record.fontId = to(*record.fontId);
            } else if constexpr (std::is_same_v<T, swf::DefineButton>) {
                for (auto& record : c.records)
                    record.characterId = to(record.characterId);
            } else if constexpr (std::is_same_v<T, swf::DefineEditText>) {
                if (c.fontId)
                    c.fontId = to(*c.fontId);
            }
        },
        character);
}

void RemapTimeline(TimelineData& data, const IdMapping& to) {
    // Only PlaceObject commands that name a character, and StartSound commands, carry ids.
    for (FrameData& frame : data.frames)
        for (FrameCommand& command : frame.commands) {
            if (auto* place = std::get_if<swf::PlaceObject>(&command)) {
                if (place->characterId)
                    place->characterId = to(*place->characterId);
            } else if (auto* start = std::get_if<swf::StartSound>(&command)) {
                start->soundId = to(start->soundId);
            }
        }
}

// ---- The movie's side --------------------------------------------------------------------

void Movie::Import(const swf::Tag& tag) {
    // A damaged tag is reported, yet the pairs read before the damage are still imported.
    ImportAssetsTag import;
    if (!DecodeImportAssets(tag, import))
        ReportUnsupported("damaged ImportAssets (imported as far as read)");
    if (import.assets.empty())
        return;
    std::string error;
    std::optional<std::string> path = ResolveLocalFile(url_, import.url, error);
    if (!path) {
        ReportUnsupported("ImportAssets refused: " + error);
        return;
    }
    ImportedFile* from = nullptr;
    // Matching by canonical path lets several tags naming one file share its ImportedFile and ids
    // map.
    for (auto& imported : imports_)
        if (imported->path == *path)
            from = imported.get();
    if (!from) {
        if (imports_.size() >= kMaxImportedFiles) {
            ReportUnsupported("more imported movies than the engine allows");
            return;
        }
        auto imported = std::make_unique<ImportedFile>();
        imported->path = *path;
        // A failed read leaves imports_ unchanged, so a later tag naming the file tries again.
        if (!swf::ReadMovieFile(*path, imported->file, error)) {
            ReportUnsupported("ImportAssets of " + import.url + ": " + error);
            return;
        }
        // Index keeps pointers into imported->file; moving the unique_ptr leaves that object in
        // place.
        imported->Index();
        from = imports_.emplace_back(std::move(imported)).get();
    }
    ReserveOwnIds();
    for (const swf::ExportedAsset& asset : import.assets) {
        auto source = from->exports.find(Lower(asset.name));
        if (source == from->exports.end()) {
            ReportUnsupported("ImportAssets of a name the movie does not export");
            continue;
        }
        // An importer id that already names a character is left alone and not registered with the
        // script runtime.
        if (dictionary_.Find(asset.characterId))
            continue;
        // The source was mapped before, so the new id gets a copy of that character and its sprite
        // data instead of a second definition.
        if (auto known = from->ids.find(source->second); known != from->ids.end()) {
            // Imported twice under two ids: both stand for the same character.
            if (const Character* c = dictionary_.Find(known->second))
                dictionary_.Add(asset.characterId, *c);
            if (auto data = SpriteData(known->second))
                sprites_.try_emplace(asset.characterId, std::move(data));
        } else {
            DefineImported(*from, source->second, asset.characterId);
        }
        avm1_->AddExport(asset.name, asset.characterId);
    }
}

void Movie::ReserveOwnIds() {
    // After the first call the set holds at least 0, which also keeps 0 from being handed out.
    if (!reservedIds_.empty())
        return;
    // Ids the movie defines itself, now or later, are never given to other movies' characters.
    reservedIds_.insert(0);
    // Every own tag counts, including ones the timeline has not reached, and the ids of damaged
    // import tags too.
    for (const swf::Tag& own : file_.tags) {
        if (auto id = swf::DefinedCharacterId(own))
            reservedIds_.insert(*id);
        ImportAssetsTag other;
        if (DecodeImportAssets(own, other) || !other.assets.empty())
            for (auto& asset : other.assets)
                reservedIds_.insert(asset.characterId);
    }
}

uint16_t Movie::ImportedId(ImportedFile& from, uint16_t sourceId) {
    // The counter only goes down: with nextFreeId_ at 500 and 500 reserved, 499 is returned and
    // nextFreeId_ becomes 498.
    if (auto known = from.ids.find(sourceId); known != from.ids.end())
        return known->second;
    while (nextFreeId_ > 0 && (reservedIds_.count(nextFreeId_) || dictionary_.Find(nextFreeId_)))
        --nextFreeId_;
    if (nextFreeId_ == 0) {
        ReportUnsupported("no character id left for an imported character");
        return 0;
    }
    uint16_t id = nextFreeId_--;
    DefineImported(from, sourceId, id);
    return id;
}

uint16_t Movie::DefineLoadedSound(swf::DefineSound sound, double lengthMs) {
    // The sound goes to sink_ and not to dictionary_, so reserving its id is what keeps later
    // searches off it.
    while (nextFreeId_ > 0 && (reservedIds_.count(nextFreeId_) || dictionary_.Find(nextFreeId_)))
        --nextFreeId_;
    if (nextFreeId_ == 0) {
        ReportUnsupported("no character id left for a loaded sound");
        return 0;
    }
    sound.id = nextFreeId_--;
    reservedIds_.insert(sound.id);
    soundLengths_[sound.id] = lengthMs;
    sink_->DefineScriptSound(sound);
    return sound.id;
}

void Movie::DefineImported(ImportedFile& from, uint16_t sourceId, uint16_t id) {
    from.ids[sourceId] = id; // first, so that a character that refers to itself ends
    // Reserved even when the source has no definition.
    reservedIds_.insert(id);
    // JPEG tables come from the first imported file that has them, and only while the importer has
    // none.
    if (dictionary_.jpegTables.empty())
        for (const swf::Tag& tag : from.file.tags)
            if (tag.code == swf::TagCode::JPEGTables) {
                dictionary_.jpegTables.assign(tag.body.begin(), tag.body.end());
                break;
            }
    auto definition = from.definitions.find(sourceId);
    if (definition == from.definitions.end())
        return; // the source refers to nothing: neither does its import
    Define(*definition->second, &from);
    for (const swf::Tag* info : from.fontInfos[sourceId])
        Define(*info, &from);
    // The sprite's init actions run once, before the next frame actions.
    for (const swf::Tag* init : from.initActions[sourceId]) {
        // A deque keeps earlier blocks at their addresses while urgent_ points at them; bytes
        // views the imported tag body past the two-byte sprite id.
        ActionBlock& block = from.initBlocks.emplace_back();
        block.initSprite = id;
        block.bytes = init->body.subspan(2);
        swf::ReadActions(block.bytes, block.records);
        urgent_.push_back({root_->InstanceId(), &block});
    }
}

} // namespace core
