// Tag names for listings and warnings, and which tags define a character.

#include "engine/swf/Decode.h"

namespace swf {

// Maps a tag code to its name for listings. Codes 27, 30, 44, 53-55, 67-68, 79-81 and 85 are not
// listed, nor is anything above 91; they all get the same "Unknown" text. The returned pointers
// are string literals, so they stay valid for the whole run and must not be freed.
const char* TagName(uint16_t code) {
    // Codes 3, 16, 25, 29, 31, 38, 40-42, 47, 49-52, 63 and 72 were written by Macromedia's
    // own tools (Generator, early authoring) and are found in old files.
    switch (code) {
    case 0:
        return "End";
    case 1:
        return "ShowFrame";
    case 2:
        return "DefineShape";
    case 3:
        return "FreeCharacter";
    case 4:
        return "PlaceObject";
    case 5:
        return "RemoveObject";
    case 6:
        return "DefineBits";
    case 7:
        return "DefineButton";
    case 8:
        return "JPEGTables";
    case 9:
        return "SetBackgroundColor";
    case 10:
        return "DefineFont";
    case 11:
        return "DefineText";
    case 12:
        return "DoAction";
    case 13:
        return "DefineFontInfo";
    case 14:
        return "DefineSound";
    case 15:
        return "StartSound";
    case 16:
        return "StopSound";
    case 17:
        return "DefineButtonSound";
    case 18:
        return "SoundStreamHead";
    case 19:
        return "SoundStreamBlock";
    case 20:
        return "DefineBitsLossless";
    case 21:
        return "DefineBitsJPEG2";
    case 22:
        return "DefineShape2";
    case 23:
        return "DefineButtonCxform";
    case 24:
        return "Protect";
    case 25:
        return "PathsArePostScript";
    case 26:
        return "PlaceObject2";
    case 28:
        return "RemoveObject2";
    case 29:
        return "SyncFrame";
    case 31:
        return "FreeAll";
    case 32:
        return "DefineShape3";
    case 33:
        return "DefineText2";
    case 34:
        return "DefineButton2";
    case 35:
        return "DefineBitsJPEG3";
    case 36:
        return "DefineBitsLossless2";
    case 37:
        return "DefineEditText";
    case 38:
        return "DefineVideo";
    case 39:
        return "DefineSprite";
    case 40:
        return "NameCharacter";
    case 41:
        return "ProductInfo";
    case 42:
        return "DefineTextFormat";
    case 43:
        return "FrameLabel";
    case 45:
        return "SoundStreamHead2";
    case 46:
        return "DefineMorphShape";
    case 47:
        return "GenerateFrame";
    case 48:
        return "DefineFont2";
    case 49:
        return "GeneratorCommand";
    case 50:
        return "DefineCommandObject";
    case 51:
        return "CharacterSet";
    case 52:
        return "ExternalFont";
    case 56:
        return "ExportAssets";
    case 57:
        return "ImportAssets";
    case 58:
        return "EnableDebugger";
    case 59:
        return "DoInitAction";
    case 60:
        return "DefineVideoStream";
    case 61:
        return "VideoFrame";
    case 62:
        return "DefineFontInfo2";
    case 63:
        return "DebugID";
    case 64:
        return "EnableDebugger2";
    case 65:
        return "ScriptLimits";
    case 66:
        return "SetTabIndex";
    case 69:
        return "FileAttributes";
    case 70:
        return "PlaceObject3";
    case 71:
        return "ImportAssets2";
    case 72:
        return "DoABCDefine";
    case 73:
        return "DefineFontAlignZones";
    case 74:
        return "CSMTextSettings";
    case 75:
        return "DefineFont3";
    case 76:
        return "SymbolClass";
    case 77:
        return "Metadata";
    case 78:
        return "DefineScalingGrid";
    case 82:
        return "DoABC";
    case 83:
        return "DefineShape4";
    case 84:
        return "DefineMorphShape2";
    case 86:
        return "DefineSceneAndFrameLabelData";
    case 87:
        return "DefineBinaryData";
    case 88:
        return "DefineFontName";
    case 89:
        return "StartSound2";
    case 90:
        return "DefineBitsJPEG4";
    case 91:
        return "DefineFont4";
    default:
        // Every unlisted code returns the same text, so a listing that needs to tell unknown tags
        // apart must print the code as well.
        return "Unknown";
    }
}

// For the listed defining tags, the character id is the first two body bytes, little-endian. For
// example, a body starting 2A 01 gives 298. Tags that only refer to a character, such as
// DefineButtonSound or VideoFrame, also start with a 16-bit id but return nullopt here.
std::optional<uint16_t> DefinedCharacterId(const Tag& tag) {
    switch (tag.code) {
    case TagCode::DefineShape:
    case TagCode::DefineShape2:
    case TagCode::DefineShape3:
    case TagCode::DefineShape4:
    case TagCode::DefineMorphShape:
    case TagCode::DefineMorphShape2:
    case TagCode::DefineBits:
    case TagCode::DefineBitsJPEG2:
    case TagCode::DefineBitsJPEG3:
    case TagCode::DefineBitsJPEG4:
    case TagCode::DefineBitsLossless:
    case TagCode::DefineBitsLossless2:
    case TagCode::DefineButton:
    case TagCode::DefineButton2:
    case TagCode::DefineFont:
    case TagCode::DefineFont2:
    case TagCode::DefineFont3:
    case TagCode::DefineFont4:
    case TagCode::DefineText:
    case TagCode::DefineText2:
    case TagCode::DefineEditText:
    case TagCode::DefineSound:
    case TagCode::DefineSprite:
    case TagCode::DefineVideoStream:
    case TagCode::DefineBinaryData:
        // A body too short for an id is treated like a tag that defines nothing.
        if (tag.body.size() < 2)
            return std::nullopt;
        // Both bytes are promoted to int before the shift, so the high byte keeps its bits.
        return static_cast<uint16_t>(tag.body[0] | (tag.body[1] << 8));
    default:
        return std::nullopt;
    }
}

} // namespace swf
