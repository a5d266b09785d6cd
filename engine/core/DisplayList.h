#pragma once
// What the render layer reads of a playing movie: the characters by id and, per timeline,
// the display list ordered by depth. The core layer owns and changes them as frames advance.

#include "engine/core/Video.h"
#include "engine/swf/Records.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace core {

class Timeline;
struct ButtonInstance;
namespace avm1 {
struct BitmapPixels;
}
struct EditTextState;

// A sprite's definition: its own frames of tags.
struct SpriteDefinition {
    uint16_t id = 0;
    uint16_t frameCount = 0;
    std::vector<swf::Tag> tags;
};

// Everything a character id can stand for. std::monostate marks a character the engine
// knows the id of but does not draw yet (sounds, video...).
using Character =
    std::variant<std::monostate, swf::DefineShape, swf::DefineMorphShape, swf::DefineBitsJpeg,
                 swf::DefineBitsLossless, swf::DefineFont, swf::DefineText, SpriteDefinition,
                 swf::DefineButton, swf::DefineEditText, VideoStreamDefinition>;

class Dictionary {
public:
    const Character* Find(uint16_t id) const {
        auto it = characters_.find(id);
        return it == characters_.end() ? nullptr : it->second.get();
    }
    // For the tags that complete an earlier definition (DefineFontInfo into its font).
    Character* FindForUpdate(uint16_t id) {
        auto it = characters_.find(id);
        return it == characters_.end() ? nullptr : it->second.get();
    }
    // The first definition of an id wins, as in Flash Player.
    void Add(uint16_t id, Character character) {
        characters_.try_emplace(id, std::make_shared<Character>(std::move(character)));
    }
    // Every character by id, for look-ups by name (embedded fonts).
    const std::map<uint16_t, std::shared_ptr<Character>>& All() const { return characters_; }
    // The JPEGTables that DefineBits bitmaps share.
    std::vector<uint8_t> jpegTables;

private:
    std::map<uint16_t, std::shared_ptr<Character>> characters_;
};

// One placed object. A sprite instance owns its own timeline.
struct DisplayObject {
    uint64_t instanceId = 0; // stays the same while the object keeps its identity
    uint16_t depth = 0;
    uint16_t characterId = 0;
    swf::Matrix matrix;
    swf::ColorTransform colorTransform;
    uint16_t ratio = 0;
    std::string name;
    uint16_t clipDepth = 0; // > 0: a mask for the objects above it up to this depth
    uint8_t blendMode = 0;  // 0 and 1 normal
    std::vector<swf::Filter> filters;
    bool cacheAsBitmap = false;
    // SWF 8 display properties that scripts set (MovieClip.scrollRect, opaqueBackground,
    // setMask, attachBitmap).
    struct ScrollRect {
        double x = 0, y = 0, width = 0, height = 0; // pixels of the object's space
    };
    std::optional<ScrollRect> scrollRect;
    std::optional<uint32_t> opaqueBackground; // 0xRRGGBB
    uint64_t maskedBy = 0;  // the clip (instance id) whose shape masks this one; 0 none
    bool scriptMask = false; // masks another clip: not drawn itself
    std::shared_ptr<const avm1::BitmapPixels> bitmap; // a BitmapData shown by this object
    bool bitmapSmoothing = false;
    bool visible = true;
    uint32_t placeFrame = 0;          // the frame (0-based) of the parent that placed it
    std::unique_ptr<Timeline> sprite; // for sprite characters
    std::shared_ptr<ButtonInstance> button;  // for button characters (Buttons.h)
    std::shared_ptr<EditTextState> editText; // for edit text characters (EditText.h)
    std::shared_ptr<VideoPlayback> video;    // for video characters (Video.h)
    // onClipEvent handlers of PlaceObject2/3, kept for the clip's life.
    std::shared_ptr<const std::vector<swf::ClipActionRecord>> clipActions;
    bool dynamic = false;  // made by a script (attachMovie, createEmptyMovieClip...)
    bool scripted = false; // moved by a script (_x, swapDepths...): the timeline moves it no more
};

using DisplayList = std::map<uint16_t, DisplayObject>; // by depth, drawn in this order

} // namespace core
