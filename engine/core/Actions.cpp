// The frame actions of SWF 3 that need no stack: play, stop, frame jumps, tell-target, sound
// and quality switches. Every other action is listed as unsupported and skipped, and the
// movie goes on.

#include "engine/core/Movie.h"
#include "engine/core/Unsupported.h"

#include <algorithm>
#include <cstdio>

namespace core {

namespace {

struct ActionNameEntry {
    uint8_t code;
    const char* name;
};

// The actions of SWF 3 to 7 by code, for the list of unsupported things.
constexpr ActionNameEntry kActionNames[] = {
    {0x04, "NextFrame"},
    {0x05, "PreviousFrame"},
    {0x06, "Play"},
    {0x07, "Stop"},
    {0x08, "ToggleQuality"},
    {0x09, "StopSounds"},
    {0x0A, "Add"},
    {0x0B, "Subtract"},
    {0x0C, "Multiply"},
    {0x0D, "Divide"},
    {0x0E, "Equals"},
    {0x0F, "Less"},
    {0x10, "And"},
    {0x11, "Or"},
    {0x12, "Not"},
    {0x13, "StringEquals"},
    {0x14, "StringLength"},
    {0x15, "StringExtract"},
    {0x17, "Pop"},
    {0x18, "ToInteger"},
    {0x1C, "GetVariable"},
    {0x1D, "SetVariable"},
    {0x20, "SetTarget2"},
    {0x21, "StringAdd"},
    {0x22, "GetProperty"},
    {0x23, "SetProperty"},
    {0x24, "CloneSprite"},
    {0x25, "RemoveSprite"},
    {0x26, "Trace"},
    {0x27, "StartDrag"},
    {0x28, "EndDrag"},
    {0x29, "StringLess"},
    {0x2A, "Throw"},
    {0x2B, "CastOp"},
    {0x2C, "ImplementsOp"},
    {0x30, "RandomNumber"},
    {0x31, "MBStringLength"},
    {0x32, "CharToAscii"},
    {0x33, "AsciiToChar"},
    {0x34, "GetTime"},
    {0x35, "MBStringExtract"},
    {0x36, "MBCharToAscii"},
    {0x37, "MBAsciiToChar"},
    {0x3A, "Delete"},
    {0x3B, "Delete2"},
    {0x3C, "DefineLocal"},
    {0x3D, "CallFunction"},
    {0x3E, "Return"},
    {0x3F, "Modulo"},
    {0x40, "NewObject"},
    {0x41, "DefineLocal2"},
    {0x42, "InitArray"},
    {0x43, "InitObject"},
    {0x44, "TypeOf"},
    {0x45, "TargetPath"},
    {0x46, "Enumerate"},
    {0x47, "Add2"},
    {0x48, "Less2"},
    {0x49, "Equals2"},
    {0x4A, "ToNumber"},
    {0x4B, "ToString"},
    {0x4C, "PushDuplicate"},
    {0x4D, "StackSwap"},
    {0x4E, "GetMember"},
    {0x4F, "SetMember"},
    {0x50, "Increment"},
    {0x51, "Decrement"},
    {0x52, "CallMethod"},
    {0x53, "NewMethod"},
    {0x54, "InstanceOf"},
    {0x55, "Enumerate2"},
    {0x60, "BitAnd"},
    {0x61, "BitOr"},
    {0x62, "BitXor"},
    {0x63, "BitLShift"},
    {0x64, "BitRShift"},
    {0x65, "BitURShift"},
    {0x66, "StrictEquals"},
    {0x67, "Greater"},
    {0x68, "StringGreater"},
    {0x69, "Extends"},
    {0x81, "GotoFrame"},
    {0x83, "GetURL"},
    {0x87, "StoreRegister"},
    {0x88, "ConstantPool"},
    {0x89, "StrictMode"},
    {0x8A, "WaitForFrame"},
    {0x8B, "SetTarget"},
    {0x8C, "GoToLabel"},
    {0x8D, "WaitForFrame2"},
    {0x8E, "DefineFunction2"},
    {0x8F, "Try"},
    {0x94, "With"},
    {0x96, "Push"},
    {0x99, "Jump"},
    {0x9A, "GetURL2"},
    {0x9B, "DefineFunction"},
    {0x9D, "If"},
    {0x9E, "Call"},
    {0x9F, "GotoFrame2"},
};

const char* ActionName(uint8_t code) {
    for (const ActionNameEntry& entry : kActionNames)
        if (entry.code == code)
            return entry.name;
    return "Unknown";
}

void ReportAction(uint8_t code) {
    char text[64];
    std::snprintf(text, sizeof text, "action 0x%02X %s", code, ActionName(code));
    ReportUnsupported(text);
}

uint16_t U16(std::span<const uint8_t> p, size_t at) {
    return at + 1 < p.size() ? static_cast<uint16_t>(p[at] | (p[at + 1] << 8)) : 0;
}

// A payload's string: up to its terminating zero or the payload's end.
std::string_view PayloadString(std::span<const uint8_t> p) {
    auto chars = reinterpret_cast<const char*>(p.data());
    size_t n = 0;
    while (n < p.size() && chars[n] != 0)
        ++n;
    return {chars, n};
}

} // namespace

void Movie::RunActions(uint64_t timelineId, const ActionBlock& block, size_t& budget) {
    const auto& records = block.records;
    // The timeline the actions act on, by id: a goto may remove the very sprite whose
    // actions run, and then the actions meant for it do nothing.
    uint64_t targetId = timelineId;
    for (size_t i = 0; i < records.size(); ++i) {
        if (budget == 0 || gotoWork_ > kMaxGotoWorkPerTick)
            return;
        --budget;
        const swf::ActionRecord& record = records[i];
        Timeline* target = FindTimeline(targetId);
        switch (record.code) {
        case 0x06: // Play
            if (target)
                target->Play();
            break;
        case 0x07: // Stop
            if (target)
                target->Stop();
            break;
        case 0x04: // NextFrame
            if (target) {
                target->Stop();
                if (target->CurrentFrame() + 1 < target->TotalFrames())
                    target->GotoFrame(target->CurrentFrame() + 1);
            }
            break;
        case 0x05: // PreviousFrame
            if (target) {
                target->Stop();
                if (target->CurrentFrame() > 0)
                    target->GotoFrame(target->CurrentFrame() - 1);
            }
            break;
        case 0x81: // GotoFrame: goes there and stops; gotoAndPlay adds a Play after it
            if (target) {
                target->Stop();
                target->GotoFrame(U16(record.payload, 0));
            }
            break;
        case 0x8C: // GoToLabel
            if (target) {
                if (auto frame = target->FrameOfLabel(PayloadString(record.payload))) {
                    target->Stop();
                    target->GotoFrame(*frame);
                }
            }
            break;
        case 0x8B: { // SetTarget: "" is the timeline the actions belong to
            std::string_view path = PayloadString(record.payload);
            Timeline* base = FindTimeline(timelineId);
            Timeline* found = base ? ResolveTarget(*base, path) : nullptr;
            targetId = found ? found->InstanceId() : 0; // 0: no such target
            break;
        }
        case 0x8A: // WaitForFrame: the whole movie is loaded, so only frames past the end wait
            if (target && U16(record.payload, 0) >= target->TotalFrames())
                i += record.payload.size() > 2 ? record.payload[2] : 0;
            break;
        case 0x99: { // Jump
            auto branch = static_cast<int16_t>(U16(record.payload, 0));
            int64_t next = int64_t(record.offset) + 3 + int64_t(record.payload.size());
            int64_t to = next + branch;
            if (to <= int64_t(record.offset)) {
                // A loop: without the conditions of ActionScript it would never end.
                ReportUnsupported("action 0x99 Jump backwards (a script loop)");
                return;
            }
            auto it = std::lower_bound(
                records.begin(), records.end(), to,
                [](const swf::ActionRecord& r, int64_t offset) { return r.offset < offset; });
            if (it == records.end() || it->offset != to)
                return; // out of the block, or into the middle of a record: the block ends
            i = static_cast<size_t>(it - records.begin()) - 1;
            break;
        }
        case 0x08: // ToggleQuality
            qualityToggled_ = !qualityToggled_;
            break;
        case 0x09: // StopSounds
            ++stopSounds_;
            if (onStopSounds_)
                onStopSounds_();
            break;
        default:
            ReportAction(record.code);
            break;
        }
    }
}

Timeline* Movie::ResolveTarget(Timeline& base, std::string_view path) {
    Timeline* at = &base;
    if (path.empty())
        return at;
    if (path.front() == '/') {
        at = root_.get();
        path.remove_prefix(1);
    }
    while (!path.empty() && at) {
        size_t end = path.find_first_of("/.:");
        std::string_view part = path.substr(0, end);
        // ".." is one part even though '.' separates dot paths.
        if (path.substr(0, 2) == "..") {
            part = "..";
            end = path.size() > 2 ? 2 : std::string_view::npos;
        }
        path = end == std::string_view::npos ? std::string_view() : path.substr(end + 1);
        if (part.empty() || part == ".")
            continue;
        if (part == ".." || part == "_parent")
            at = at->Parent();
        else if (part == "_root" || part == "_level0")
            at = root_.get();
        else
            at = at->FindChild(part);
    }
    return at;
}

} // namespace core
