// Buttons: DefineButton 1-2 with their records and condition actions, and the button
// colour transform and sound tags.

#include "engine/swf/Decode.h"
#include "engine/swf/Reader.h"

namespace swf {

namespace {

// Records up to the zero end flag; false when the data ran out first.
bool ReadButtonRecords(ByteReader& r, int version, std::vector<ButtonRecord>& out) {
    // Reads records until a zero flags byte. Bits 0x20 and 0x10 announce a blend mode and a filter
    // list, which only version 2 records store, after a colour transform with alpha.
    while (r.Ok()) {
        uint8_t flags = r.U8();
        if (r.Failed())
            return false;
        if (flags == 0)
            return true;
        ButtonRecord rec;
        bool hasBlendMode = flags & 0x20;
        bool hasFilters = flags & 0x10;
        rec.stateHitTest = flags & 0x08;
        rec.stateDown = flags & 0x04;
        rec.stateOver = flags & 0x02;
        rec.stateUp = flags & 0x01;
        rec.characterId = r.U16();
        rec.depth = r.U16();
        rec.matrix = ReadMatrix(r);
        if (version == 2) {
            rec.colorTransform = ReadColorTransform(r, true);
            if (hasFilters)
                ReadFilterList(r, rec.filters);
            if (hasBlendMode)
                rec.blendMode = r.U8();
        }
        if (r.Failed())
            return false;
        out.push_back(std::move(rec));
    }
    return false;
}

} // namespace

bool DecodeButton(const Tag& tag, DefineButton& out) {
    out = DefineButton{};
    if (tag.code == TagCode::DefineButton)
        out.version = 1;
    else if (tag.code == TagCode::DefineButton2)
        out.version = 2;
    else
        return false;
    ByteReader r(tag.body);
    out.id = r.U16();
    if (out.version == 1) {
        // Version 1 keeps everything after the records as one action block, run on the
        // over-down-to-over-up condition.
        if (!ReadButtonRecords(r, 1, out.records))
            return false;
        ButtonAction action;
        action.conditions = ButtonCondition::OverDownToOverUp;
        auto rest = r.Rest();
        action.actions.assign(rest.begin(), rest.end());
        out.actions.push_back(std::move(action));
        return true;
    }
    out.trackAsMenu = r.U8() & 0x01;
    // The action offset counts from its own field, so actionsAt is taken before reading it. With
    // the field at byte 3 and an offset of 20, the first condition action starts at byte 23.
    size_t actionsAt = r.Position();
    uint16_t actionOffset = r.U16();
    bool ok = ReadButtonRecords(r, 2, out.records);
    // An offset of 0 means the button has no condition actions.
    if (actionOffset == 0 || r.Failed())
        return ok && r.Ok();
    // Condition actions: each says how far the next one is; 0 marks the last.
    if (!r.Seek(actionsAt + actionOffset))
        return false;
    while (true) {
        size_t start = r.Position();
        uint16_t size = r.U16();
        uint8_t a = r.U8();
        uint8_t b = r.U8();
        if (r.Failed())
            return false;
        ButtonAction action;
        // The condition bits are all of a plus the low bit of b, nine bits in total; the other
        // seven bits of b are the key code.
        action.conditions = static_cast<uint16_t>(a | (b & 1) << 8);
        action.keyCode = b >> 1;
        // A record's size counts from its own start, so it includes the 4 header bytes. A nonzero
        // size below 4, or one running past the body, refuses the tag.
        size_t end = size == 0 ? tag.body.size() : start + size;
        if (end < r.Position() || end > tag.body.size())
            return false;
        auto bytes = r.Bytes(end - r.Position());
        action.actions.assign(bytes.begin(), bytes.end());
        out.actions.push_back(std::move(action));
        if (size == 0)
            return true;
    }
}

bool DecodeButtonCxform(const Tag& tag, uint16_t& buttonId, ColorTransform& out) {
    if (tag.code != TagCode::DefineButtonCxform)
        return false;
    ByteReader r(tag.body);
    buttonId = r.U16();
    // Button colour transforms carry no alpha terms.
    out = ReadColorTransform(r, false);
    return r.Ok();
}

} // namespace swf
