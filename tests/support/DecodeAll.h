/*
 * Exercises the format layer's decoders on a movie's tag list and tallies the results. DecodeAll
 * starts DecodeTags on the top-level tags at depth 0 with the movie's SWF version. DecodeTags
 * picks a decoder by tag code, discards the decoded data, and counts in report every tag visited
 * and those whose decoder returned false. Sprite tags recurse into their own tag lists, bounded by
 * MaxSpriteDepth, and action bytes embedded in placements and buttons are parsed as well.
 */
#pragma once
// Runs every decoder of the format layer over every tag of a movie, following sprites, so
// that tests and the fuzzer reach all of the decoding code with one call.

#include "engine/swf/Decode.h"

#include <map>
#include <string>

namespace swftest {

struct DecodeReport {
    // Counts every tag visited, including nested sprite tags and unhandled codes.
    int tags = 0;
    std::map<uint16_t, int> failures; // tag code -> tags whose decoder returned false
};

inline void DecodeTags(const std::vector<swf::Tag>& tags, int swfVersion, int depth,
                       DecodeReport& report) {
    using namespace swf;
    for (const Tag& tag : tags) {
        ++report.tags;
        // Codes without a decoder keep ok true and never count as failures.
        bool ok = true;
        switch (tag.code) {
        case TagCode::DefineShape:
        case TagCode::DefineShape2:
        case TagCode::DefineShape3:
        case TagCode::DefineShape4: {
            DefineShape s;
            ok = DecodeShape(tag, s);
            break;
        }
        case TagCode::DefineMorphShape:
        case TagCode::DefineMorphShape2: {
            DefineMorphShape m;
            ok = DecodeMorphShape(tag, m);
            break;
        }
        case TagCode::DefineBits:
        case TagCode::DefineBitsJPEG2:
        case TagCode::DefineBitsJPEG3:
        case TagCode::DefineBitsJPEG4: {
            DefineBitsJpeg j;
            ok = DecodeBitsJpeg(tag, j);
            // The alpha data is inflated only after a successful decode that carried some, with
            // output capped at 4096 * 4096 bytes; its result does not affect ok.
            if (ok && !j.alphaData.empty()) {
                std::vector<uint8_t> alpha;
                Inflate(j.alphaData, 4096 * 4096, alpha);
            }
            break;
        }
        case TagCode::JPEGTables: {
            std::vector<uint8_t> tables;
            ok = DecodeJpegTables(tag, tables);
            break;
        }
        case TagCode::DefineBitsLossless:
        case TagCode::DefineBitsLossless2: {
            DefineBitsLossless b;
            std::vector<uint32_t> pixels;
            // The pixels are decoded only when the tag itself decodes; either step failing counts
            // once.
            ok = DecodeBitsLossless(tag, b) && DecodeLosslessPixels(b, pixels);
            break;
        }
        case TagCode::DefineFont:
        case TagCode::DefineFont2:
        case TagCode::DefineFont3: {
            DefineFont f;
            ok = DecodeFont(tag, f);
            break;
        }
        case TagCode::DefineFontInfo:
        case TagCode::DefineFontInfo2: {
            DefineFontInfo f;
            ok = DecodeFontInfo(tag, f);
            break;
        }
        case TagCode::DefineText:
        case TagCode::DefineText2: {
            DefineText t;
            ok = DecodeText(tag, t);
            break;
        }
        case TagCode::PlaceObject:
        case TagCode::PlaceObject2:
        case TagCode::PlaceObject3: {
            PlaceObject p;
            ok = DecodePlaceObject(tag, swfVersion, p);
            // Clip event actions are parsed to reach the action reader, but their results do not
            // affect ok.
            for (const auto& clip : p.clipActions) {
                std::vector<ActionRecord> actions;
                ReadActions(clip.actions, actions);
            }
            break;
        }
        case TagCode::RemoveObject:
        case TagCode::RemoveObject2: {
            RemoveObject r;
            ok = DecodeRemoveObject(tag, r);
            break;
        }
        case TagCode::FrameLabel: {
            FrameLabel l;
            ok = DecodeFrameLabel(tag, l);
            break;
        }
        case TagCode::SetBackgroundColor: {
            Rgba c;
            ok = DecodeSetBackgroundColor(tag, c);
            break;
        }
        case TagCode::DoAction: {
            std::vector<ActionRecord> actions;
            ok = ReadActions(tag.body, actions);
            break;
        }
        case TagCode::DoInitAction: {
            std::vector<ActionRecord> actions;
            // The first two bytes are skipped before the actions; a body shorter than two bytes
            // counts as a failure.
            ok = tag.body.size() >= 2 && ReadActions(tag.body.subspan(2), actions);
            break;
        }
        case TagCode::DefineButton:
        case TagCode::DefineButton2: {
            DefineButton b;
            ok = DecodeButton(tag, b);
            // As with clip actions, failures in button action lists are not counted.
            for (const auto& action : b.actions) {
                std::vector<ActionRecord> actions;
                ReadActions(action.actions, actions);
            }
            break;
        }
        case TagCode::DefineButtonCxform: {
            uint16_t id;
            ColorTransform cx;
            ok = DecodeButtonCxform(tag, id, cx);
            break;
        }
        case TagCode::DefineButtonSound: {
            DefineButtonSound s;
            ok = DecodeButtonSound(tag, s);
            break;
        }
        case TagCode::DefineEditText: {
            DefineEditText t;
            ok = DecodeEditText(tag, t);
            break;
        }
        case TagCode::DefineSound: {
            DefineSound s;
            ok = DecodeSound(tag, s);
            break;
        }
        case TagCode::StartSound:
        case TagCode::StartSound2: {
            StartSound s;
            ok = DecodeStartSound(tag, s);
            break;
        }
        case TagCode::SoundStreamHead:
        case TagCode::SoundStreamHead2: {
            SoundStreamHead h;
            ok = DecodeSoundStreamHead(tag, h);
            break;
        }
        case TagCode::ExportAssets: {
            std::vector<ExportedAsset> assets;
            ok = DecodeExportAssets(tag, assets);
            break;
        }
        case TagCode::DefineSprite: {
            DefineSprite s;
            ok = DecodeSprite(tag, s);
            // The nested tags are walked whether or not the sprite decoded, until depth reaches
            // MaxSpriteDepth. Deeper sprites are still counted, but their contents are not
            // visited.
            if (depth < MaxSpriteDepth)
                DecodeTags(s.tags, swfVersion, depth + 1, report);
            break;
        }
        default:
            break;
        }
        // Both lookups run on every tag, whatever its code, and their results are discarded.
        DefinedCharacterId(tag);
        TagName(tag.code);
        // Failures are grouped by exact tag code, so three bad tags of one code record 3 under it.
        if (!ok)
            ++report.failures[tag.code];
    }
}

inline DecodeReport DecodeAll(const swf::Movie& movie) {
    DecodeReport report;
    // Top-level tags are depth 0; nested lists are visited down to depth MaxSpriteDepth.
    DecodeTags(movie.tags, movie.version, 0, report);
    return report;
}

} // namespace swftest
