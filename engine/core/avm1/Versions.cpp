/*
 * Decides which SWF versions see a property, from version bits that ASSetPropFlags can set or
 * clear. kVersionBits gives each bit the range of versions it hides from, and VisibleIn checks a
 * property's flags against those ranges. ApplyBuiltinVersions walks kBuiltinVersions, resolves
 * each owner path from the global object with Owner, and ORs the bit that VersionFlag gives for
 * the entry's version into that property's flags. It only tags properties that already exist, so
 * it must run after the built-ins are installed; an entry whose owner or property is missing is
 * skipped.
 */
#include "engine/core/avm1/Versions.h"

#include "engine/core/avm1/Runtime.h"

#include <string>
#include <string_view>

namespace core::avm1 {

namespace {

// Each row hides from hiddenFrom to hiddenTo inclusive. Swf7 hides from 1 to 6, so it shows a
// property from SWF 7 on; NotSwf6 hides only from SWF 6.
constexpr VersionBit kVersionBits[] = {
    {PropFlag::Swf6, 1, 5}, {PropFlag::NotSwf6, 6, 6}, {PropFlag::Swf7, 1, 6},
    {PropFlag::Swf8, 1, 7}, {PropFlag::Swf9, 1, 8},    {PropFlag::Swf10, 1, 9},
};

// Built-ins that movies older than their version do not see. Everything not listed is seen
// by every version that has the action to reach it.
constexpr BuiltinVersion kBuiltinVersions[] = {
    // Globals
    {"", "Function", 6},
    {"", "flash", 8},
    {"TextField", "StyleSheet", 7},
    // Object and Function
    {"Object.prototype", "addProperty", 6},
    {"Object.prototype", "hasOwnProperty", 6},
    {"Object.prototype", "isPropertyEnumerable", 6},
    {"Object.prototype", "isPrototypeOf", 6},
    {"Object.prototype", "watch", 6},
    {"Object.prototype", "unwatch", 6},
    {"Object.prototype", "toLocaleString", 6},
    {"Function.prototype", "call", 6},
    {"Function.prototype", "apply", 6},
    // MovieClip
    {"MovieClip.prototype", "attachAudio", 6},
    {"MovieClip.prototype", "attachVideo", 6},
    {"MovieClip.prototype", "getDepth", 6},
    {"MovieClip.prototype", "setMask", 6},
    {"MovieClip.prototype", "createEmptyMovieClip", 6},
    {"MovieClip.prototype", "beginFill", 6},
    {"MovieClip.prototype", "beginGradientFill", 6},
    {"MovieClip.prototype", "moveTo", 6},
    {"MovieClip.prototype", "lineTo", 6},
    {"MovieClip.prototype", "curveTo", 6},
    {"MovieClip.prototype", "lineStyle", 6},
    {"MovieClip.prototype", "endFill", 6},
    {"MovieClip.prototype", "clear", 6},
    {"MovieClip.prototype", "getTextSnapshot", 6},
    {"MovieClip.prototype", "getNextHighestDepth", 7},
    {"MovieClip.prototype", "getInstanceAtDepth", 7},
    {"MovieClip.prototype", "attachBitmap", 8},
    {"MovieClip.prototype", "getRect", 8},
    {"MovieClip.prototype", "lineGradientStyle", 8},
    {"MovieClip.prototype", "beginBitmapFill", 8},
    {"MovieClip.prototype", "cacheAsBitmap", 8},
    {"MovieClip.prototype", "opaqueBackground", 8},
    {"MovieClip.prototype", "scrollRect", 8},
    {"MovieClip.prototype", "filters", 8},
    {"MovieClip.prototype", "transform", 8},
    {"MovieClip.prototype", "blendMode", 8},
    {"MovieClip.prototype", "forceSmoothing", 8},
    {"MovieClip.prototype", "scale9Grid", 8},
    // Classes with later methods
    {"TextField", "prototype", 6},
    {"Sound.prototype", "getDuration", 6},
    {"Sound.prototype", "setDuration", 6},
    {"Sound.prototype", "loadSound", 6},
    {"Sound.prototype", "getPosition", 6},
    {"Sound.prototype", "setPosition", 6},
    {"Sound.prototype", "getBytesLoaded", 6},
    {"Sound.prototype", "getBytesTotal", 6},
    {"ContextMenu.prototype", "hideBuiltInItems", 7},
    {"ContextMenu.prototype", "copy", 7},
    {"ContextMenuItem.prototype", "copy", 7},
    {"MovieClipLoader.prototype", "loadClip", 7},
    {"MovieClipLoader.prototype", "getProgress", 7},
    {"MovieClipLoader.prototype", "unloadClip", 7},
    {"Camera.prototype", "setMode", 6},
    {"Camera.prototype", "setQuality", 6},
    {"Camera.prototype", "setKeyFrameInterval", 6},
    {"Camera.prototype", "setMotionLevel", 6},
    {"Camera.prototype", "setLoopback", 6},
    {"Camera.prototype", "setCursor", 6},
    {"Microphone.prototype", "setSilenceLevel", 6},
    {"Microphone.prototype", "setRate", 6},
    {"Microphone.prototype", "setGain", 6},
    {"Microphone.prototype", "setUseEchoSuppression", 6},
    {"TextSnapshot.prototype", "getCount", 6},
    {"TextSnapshot.prototype", "setSelected", 6},
    {"TextSnapshot.prototype", "getSelected", 6},
    {"TextSnapshot.prototype", "getText", 6},
    {"TextSnapshot.prototype", "getSelectedText", 6},
    {"TextSnapshot.prototype", "hitTestTextNearPos", 6},
    {"TextSnapshot.prototype", "findText", 6},
    {"TextSnapshot.prototype", "setSelectColor", 6},
    {"TextSnapshot.prototype", "getTextRunInfo", 6},
};

// The object a table path names, read past the version bits (they are being set).
Object* Owner(Runtime& rt, std::string_view path) {
    // The walk starts at the global object, so an empty path yields the global object itself.
    Object* at = rt.global;
    while (at && !path.empty()) {
        size_t dot = path.find('.');
        std::string_view part = path.substr(0, dot);
        // With no dot left the rest becomes empty and the loop ends after this part. For
        // "MovieClip.prototype", "MovieClip" is looked up on the global object, then "prototype"
        // on the object it holds.
        path = dot == std::string_view::npos ? std::string_view() : path.substr(dot + 1);
        Property* p = at->Find(part, rt.Caseless());
        // An accessor, or a value that is not an object, ends the walk with nullptr, so the entry
        // is skipped.
        at = p && !p->IsAccessor() ? p->value.Obj() : nullptr;
    }
    return at;
}

} // namespace

std::span<const VersionBit> VersionBits() {
    return kVersionBits;
}

// Flags without any version bit are visible everywhere. Otherwise any set bit whose range contains
// the version hides the property. With Swf7|NotSwf6, version 6 falls in the Swf7 range 1–6 and is
// hidden; version 7 is outside both ranges and sees it.
bool VisibleIn(uint16_t flags, int version) {
    if (!(flags & PropFlag::Versions))
        return true;
    for (const VersionBit& v : kVersionBits)
        if ((flags & v.bit) && version >= v.hiddenFrom && version <= v.hiddenTo)
            return false;
    return true;
}

uint16_t VersionFlag(int version) {
    switch (version) {
    case 6:
        return PropFlag::Swf6;
    case 7:
        // SWF 7 gets both bits, so a movie that clears only Swf7 still leaves the property hidden
        // from SWF 6 by NotSwf6.
        return PropFlag::Swf7 | PropFlag::NotSwf6;
    case 8:
        return PropFlag::Swf8;
    case 9:
        return PropFlag::Swf9;
    case 10:
        return PropFlag::Swf10;
    default:
        // Versions 5 and below get no bit, so they stay visible everywhere; versions above 10
        // share the Swf10 bit.
        return version > 10 ? PropFlag::Swf10 : 0;
    }
}

std::span<const BuiltinVersion> BuiltinVersions() {
    return kBuiltinVersions;
}

void ApplyBuiltinVersions(Runtime& rt) {
    // The bits are ORed in, so an entry adds to whatever flags the property already carries.
    for (const BuiltinVersion& b : kBuiltinVersions)
        if (Object* owner = Owner(rt, b.owner))
            if (Property* p = owner->Find(b.name, rt.Caseless()))
                p->flags |= VersionFlag(b.version);
}

} // namespace core::avm1
