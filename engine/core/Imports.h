#pragma once
// Characters a movie takes from another movie lying beside it (ImportAssets), and the rule
// for which local files a movie may read at all.

#include "engine/core/DisplayList.h"
#include "engine/core/Timeline.h"
#include "engine/swf/Decode.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace core {

// The local file that `url` names, seen from the movie at `movieUrl` (its file path or web
// address); nullopt with a reason when the movie may not read it. A movie from the web reads
// no local files; a local movie reads only plain relative paths inside its own folder.
std::optional<std::string> ResolveLocalFile(std::string_view movieUrl, std::string_view url,
                                            std::string& error);

// ImportAssets (57) and ImportAssets2 (71): the movie to import from, and the importer's id
// for each exported name.
struct ImportAssetsTag {
    std::string url;
    std::vector<swf::ExportedAsset> assets;
};
bool DecodeImportAssets(const swf::Tag& tag, ImportAssetsTag& out);

// A movie characters were imported from. It lives as long as the importing movie: its bytes
// back the imported definitions and actions.
struct ImportedFile {
    std::string path;
    swf::Movie file;
    std::map<uint16_t, const swf::Tag*> definitions;              // by the source's ids
    std::map<uint16_t, std::vector<const swf::Tag*>> fontInfos;   // by font id
    std::map<uint16_t, std::vector<const swf::Tag*>> initActions; // by sprite id
    std::unordered_map<std::string, uint16_t> exports;            // lower-case name
    std::map<uint16_t, uint16_t> ids;                             // source id -> importer's
    std::deque<ActionBlock> initBlocks; // stable addresses for the action queue

    // Indexes a file just read.
    void Index();
};

// Rewrites the character ids a decoded definition refers to (its own, fonts, bitmaps,
// placed characters, sounds) through `to`.
using IdMapping = std::function<uint16_t(uint16_t)>;
void RemapCharacter(Character& character, const IdMapping& to);
void RemapTimeline(TimelineData& data, const IdMapping& to);

} // namespace core
