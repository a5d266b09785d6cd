#include "MovieFeatures.h"

#include <set>
#include <vector>

namespace corpus {
namespace {

using namespace swf::TagCode;

bool IsSimpleFrameAction(uint8_t code) {
    switch (code) {
    case 0x00: // End
    case 0x04: // NextFrame
    case 0x05: // PreviousFrame
    case 0x06: // Play
    case 0x07: // Stop
    case 0x08: // ToggleQuality
    case 0x09: // StopSounds
    case 0x81: // GotoFrame
    case 0x8C: // GoToLabel
        return true;
    default:
        return false;
    }
}

void Scan(const std::vector<swf::Tag>& tags, int swfVersion, int depth,
          std::set<std::string>& found) {
    for (const swf::Tag& tag : tags) {
        switch (tag.code) {
        case DoAction:
        case DoInitAction: {
            // DoInitAction starts with the sprite id it belongs to.
            auto body =
                tag.code == DoInitAction && tag.body.size() >= 2 ? tag.body.subspan(2) : tag.body;
            std::vector<swf::ActionRecord> actions;
            swf::ReadActions(body, actions);
            for (const auto& a : actions)
                if (!IsSimpleFrameAction(a.code)) {
                    found.insert("ActionScript");
                    break;
                }
            break;
        }
        case PlaceObject2:
        case PlaceObject3: {
            swf::PlaceObject place;
            swf::DecodePlaceObject(tag, swfVersion, place);
            if (!place.clipActions.empty())
                found.insert("ActionScript");
            if (place.filters && !place.filters->empty())
                found.insert("filters");
            if (place.blendMode && *place.blendMode > 1)
                found.insert("blend modes");
            break;
        }
        case DefineButton:
        case DefineButton2: {
            // Buttons draw and react; their actions need the interpreter like frame actions.
            swf::DefineButton button;
            swf::DecodeButton(tag, button);
            for (const auto& action : button.actions) {
                std::vector<swf::ActionRecord> actions;
                swf::ReadActions(action.actions, actions);
                for (const auto& a : actions)
                    if (!IsSimpleFrameAction(a.code))
                        found.insert("ActionScript");
            }
            break;
        }
        case DefineVideoStream:
        case VideoFrame:
            found.insert("video");
            break;
        case DefineSound:
        case StartSound:
        case StartSound2:
        case SoundStreamHead:
        case SoundStreamHead2:
        case SoundStreamBlock:
            found.insert("sound");
            break;
        case DoABC:
        case 72: // DoABC without flags
            found.insert("ActionScript 3");
            break;
        case DefineSprite:
            if (depth < 8) {
                swf::DefineSprite sprite;
                swf::DecodeSprite(tag, sprite);
                Scan(sprite.tags, swfVersion, depth + 1, found);
            }
            break;
        default:
            break;
        }
    }
}

} // namespace

std::string LaterFeatures(const swf::Movie& movie) {
    std::set<std::string> found;
    Scan(movie.tags, movie.version, 0, found);
    std::string out;
    for (const auto& f : found)
        out += (out.empty() ? "" : ", ") + f;
    return out;
}

} // namespace corpus
