#pragma once
// Reading a SWF file: the header and decompression, the tag list, and each tag's body into
// the records of Records.h. Every decoder works on a bounded byte span and never reads past
// it: a damaged record ends cleanly, keeps what was read, and the decoder returns false.

#include "engine/swf/Records.h"

#include <memory>
#include <string>
#include <vector>

namespace swf {

struct Movie {
    std::string signature; // "FWS", "CWS" or "ZWS"
    uint8_t version = 0;
    uint32_t declaredLength = 0; // the header's file length, uncompressed
    Rect frameSize;
    double frameRate = 0; // frames per second (8.8 in the file)
    uint16_t frameCount = 0;
    // The whole uncompressed file (header included); tags' bodies point into it.
    std::shared_ptr<const std::vector<uint8_t>> bytes;
    std::vector<Tag> tags;       // top-level tags, up to and excluding End
    bool truncated = false;      // the data ended before the End tag or declared length
    std::vector<std::string> warnings;
};

// Reads a whole file. False (with a one-line reason) when it is not a SWF movie at all;
// a damaged movie still reads as far as it goes, with truncated set.
bool ReadMovie(std::span<const uint8_t> file, Movie& out, std::string& error);
bool ReadMovieFile(const std::string& path, Movie& out, std::string& error);

// The tags of a body (the top level or a sprite), up to End or the end of the data.
// Returns false when a tag's length ran past the data (the tags before it are kept).
bool ReadTags(std::span<const uint8_t> data, uint32_t baseOffset, std::vector<Tag>& out);

// The name of every tag code of SWF 1 to 10 ("ShowFrame", "DefineShape", ...), or
// "Unknown" for codes no version defines.
const char* TagName(uint16_t code);

// Tag codes the engine cares about by name.
namespace TagCode {
enum : uint16_t {
    End = 0, ShowFrame = 1, DefineShape = 2, PlaceObject = 4, RemoveObject = 5,
    DefineBits = 6, DefineButton = 7, JPEGTables = 8, SetBackgroundColor = 9, DefineFont = 10,
    DefineText = 11, DoAction = 12, DefineFontInfo = 13, DefineSound = 14, StartSound = 15,
    DefineButtonSound = 17, SoundStreamHead = 18, SoundStreamBlock = 19,
    DefineBitsLossless = 20, DefineBitsJPEG2 = 21, DefineShape2 = 22, DefineButtonCxform = 23,
    Protect = 24, PlaceObject2 = 26, RemoveObject2 = 28, DefineShape3 = 32, DefineText2 = 33,
    DefineButton2 = 34, DefineBitsJPEG3 = 35, DefineBitsLossless2 = 36, DefineEditText = 37,
    DefineSprite = 39, FrameLabel = 43, SoundStreamHead2 = 45, DefineMorphShape = 46,
    DefineFont2 = 48, ExportAssets = 56, ImportAssets = 57, EnableDebugger = 58,
    DoInitAction = 59, DefineVideoStream = 60, VideoFrame = 61, DefineFontInfo2 = 62,
    EnableDebugger2 = 64, ScriptLimits = 65, SetTabIndex = 66, FileAttributes = 69,
    PlaceObject3 = 70, ImportAssets2 = 71, DefineFontAlignZones = 73, CSMTextSettings = 74,
    DefineFont3 = 75, SymbolClass = 76, Metadata = 77, DefineScalingGrid = 78, DoABC = 82,
    DefineShape4 = 83, DefineMorphShape2 = 84, DefineSceneAndFrameLabelData = 86,
    DefineBinaryData = 87, DefineFontName = 88, StartSound2 = 89, DefineBitsJPEG4 = 90,
    DefineFont4 = 91,
};
}

// Tag decoders. Each takes the tag (code and body) and the movie's SWF version where the
// encoding depends on it.
bool DecodeShape(const Tag& tag, DefineShape& out);
bool DecodeMorphShape(const Tag& tag, DefineMorphShape& out);
bool DecodeBitsJpeg(const Tag& tag, DefineBitsJpeg& out);
bool DecodeBitsLossless(const Tag& tag, DefineBitsLossless& out);
// The shared JPEG tables of a JPEGTables tag, for DefineBits (version 1) images.
bool DecodeJpegTables(const Tag& tag, std::vector<uint8_t>& out);
bool DecodeFont(const Tag& tag, DefineFont& out);
bool DecodeFontInfo(const Tag& tag, DefineFontInfo& out);
bool DecodeText(const Tag& tag, DefineText& out);
bool DecodePlaceObject(const Tag& tag, int swfVersion, PlaceObject& out);
bool DecodeRemoveObject(const Tag& tag, RemoveObject& out);
bool DecodeFrameLabel(const Tag& tag, FrameLabel& out);
bool DecodeSetBackgroundColor(const Tag& tag, Rgba& out);
bool DecodeSprite(const Tag& tag, DefineSprite& out);
// Sprites may not hold sprites, yet damaged files do; whoever follows DefineSprite tags
// within sprites stops at this depth.
constexpr int MaxSpriteDepth = 8;
bool DecodeButton(const Tag& tag, DefineButton& out);
bool DecodeButtonCxform(const Tag& tag, uint16_t& buttonId, ColorTransform& out);
bool DecodeButtonSound(const Tag& tag, DefineButtonSound& out);
bool DecodeEditText(const Tag& tag, DefineEditText& out);
// CSMTextSettings: the anti-aliasing settings of one text character.
bool DecodeTextSettings(const Tag& tag, uint16_t& textId, DefineEditText::Rendering& out);
bool DecodeSound(const Tag& tag, DefineSound& out);
bool DecodeStartSound(const Tag& tag, StartSound& out);
bool DecodeSoundStreamHead(const Tag& tag, SoundStreamHead& out);
bool DecodeVideoStream(const Tag& tag, DefineVideoStream& out);
bool DecodeVideoFrame(const Tag& tag, VideoFrame& out);
bool DecodeExportAssets(const Tag& tag, std::vector<ExportedAsset>& out);
// The character id that a Define* tag defines, when it defines one.
std::optional<uint16_t> DefinedCharacterId(const Tag& tag);

// The action records of a DoAction body (or any action block), up to ActionEnd.
bool ReadActions(std::span<const uint8_t> data, std::vector<ActionRecord>& out);

// zlib inflation bounded by maxOutput bytes; false when the stream is damaged (what was
// inflated so far stays in out).
bool Inflate(std::span<const uint8_t> data, size_t maxOutput, std::vector<uint8_t>& out);

// Pixels of a DefineBitsLossless tag as premultiplied 0xAARRGGBB, row by row
// (width * height values); false when the data is damaged (missing pixels are transparent).
// Bitmaps beyond Flash's limits (Limits.h), or larger than their zlib data could ever hold,
// are refused (false, no pixels). Lossless2 colours (colour map and 32-bit) are premultiplied in the
// file; a colour channel above its alpha is clamped to it.
bool DecodeLosslessPixels(const DefineBitsLossless& bitmap, std::vector<uint32_t>& pixels);

} // namespace swf
