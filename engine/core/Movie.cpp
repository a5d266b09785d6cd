/*
 * Builds a playable movie from a parsed SWF file and drives it frame by frame. The constructor
 * takes the background colour, creates the loader and the script runtime, builds the root
 * timeline, and then runs the first frame: its actions, the end-of-frame scripts and the loads
 * that have already arrived. NextFrame repeats that cycle for each later tick, starting arrived
 * movies before the timelines advance. Define turns definition tags into dictionary characters,
 * both for the movie's own tags and for tags imported from another file; imported ids are first
 * translated through that file's id map. DefineThrough feeds it one frame's definitions at a time.
 */
#include "engine/core/Movie.h"

#include "engine/core/Imports.h"
#include "engine/core/Input.h"
#include "engine/core/Loading.h"
#include "engine/core/Unsupported.h"
#include "engine/swf/Limits.h"
#include "engine/core/avm1/Runtime.h"

#include <algorithm>
#include <cmath>

namespace core {

namespace {

// The VideoFrame tags of a stream, wherever the movie keeps them (the root or sprites).
std::shared_ptr<const VideoFrames> GatherVideoFrames(const swf::Movie& movie, uint16_t streamId) {
    auto out = std::make_shared<VideoFrames>();
    out->bytes = movie.bytes;
    // A lambda cannot name itself, so it receives itself as `self` to recurse into sprites;
    // `depth` stops nesting at MaxSpriteDepth.
    auto scan = [&](const std::vector<swf::Tag>& tags, auto& self, int depth) -> void {
        for (const swf::Tag& tag : tags) {
            if (tag.code == swf::TagCode::VideoFrame) {
                swf::VideoFrame frame;
                if (!swf::DecodeVideoFrame(tag, frame) || frame.streamId != streamId)
                    continue;
                // Frames are indexed by frame number, and gaps stay empty: the first tag for frame
                // 3 grows the list to 4 entries.
                if (out->frames.size() <= frame.frame)
                    out->frames.resize(size_t(frame.frame) + 1);
                // Only the first VideoFrame seen for a frame number is kept.
                if (out->frames[frame.frame].empty())
                    out->frames[frame.frame] = frame.data;
            } else if (tag.code == swf::TagCode::DefineSprite && depth < swf::MaxSpriteDepth) {
                swf::DefineSprite sprite;
                swf::DecodeSprite(tag, sprite);
                self(sprite.tags, self, depth + 1);
            }
        }
    };
    scan(movie.tags, scan, 0);
    return out;
}

// A failed decode is reported, but the partly filled record is still returned and becomes the
// character.
template <typename Record, typename DecodeFn>
Character DecodeCharacter(const swf::Tag& tag, DecodeFn decode, const char* what) {
    Record record;
    if (!decode(tag, record))
        ReportUnsupported(std::string("damaged ") + what + " (drawn as far as read)");
    return record;
}

} // namespace

Movie::Movie(swf::Movie file, SoundSink* sound, std::string url,
             const std::function<void(Movie&)>& beforeFirstFrame)
    : file_(std::move(file)), frameRate_(file_.frameRate), url_(std::move(url)) {
    SetSoundSink(sound);
    // ActionStopSounds reaches the sound layer unless the host listens instead.
    onStopSounds_ = [this] { sink_->StopAllSounds(); };
    // The first SetBackgroundColor that decodes sets the background; any later ones are ignored.
    for (const swf::Tag& tag : file_.tags) {
        swf::Rgba color;
        if (tag.code == swf::TagCode::SetBackgroundColor &&
            swf::DecodeSetBackgroundColor(tag, color)) {
            SetBackground(color);
            break;
        }
    }
    // Both exist before the root timeline is built and started, because the first frame's actions
    // and loads are run through them below.
    loading_ = std::make_unique<Loading>(*this);
    avm1_ = std::make_unique<avm1::Runtime>(*this);
    rootData_ = TimelineData::Build(file_.tags, file_.version, true);
    // A movie cut short has only the frames its ShowFrame tags completed.
    size_t shown = 0;
    for (const swf::Tag& tag : file_.tags) {
        if (tag.code == swf::TagCode::End)
            break;
        shown += tag.code == swf::TagCode::ShowFrame;
    }
    if (shown < file_.frameCount && shown > 0 && rootData_->frames.size() > shown) {
        // rootData_ is shared and const, so it is trimmed on a copy.
        auto complete = std::make_shared<TimelineData>(*rootData_);
        complete->frames.resize(shown);
        rootData_ = std::move(complete);
    }
    root_ = std::make_unique<Timeline>(*this, rootData_, nullptr, NewInstanceId(), 0);
    // Runs once the root timeline exists, but before its first frame has started.
    if (beforeFirstFrame)
        beforeFirstFrame(*this);
    root_->Start();
    // The movie itself hears its load once its first frame's actions are queued.
    queue_.push_back({root_->InstanceId(), nullptr, swf::ClipEvent::Load});
    // Actions are drained a second time because end-of-frame scripts can queue new ones.
    DrainActions();
    avm1::RunFrameEnd(*avm1_); // what scripts left for the end of the frame
    DrainActions();
    loading_->Update(false); // what the first frame asked for and has arrived
    InputDispatch::SyncBoundText(*this);
}

// Replaces the frame rate and background with those of `file`. The background is reset to white
// first, so a file without a colour does not keep the previous one; backgroundSet_ is set in
// either case.
void Movie::TakeRateAndBackground(const swf::Movie& file) {
    frameRate_ = file.frameRate;
    // Its first background colour, wherever it stands; white when it sets none. Later
    // ones (of this movie or of other levels) change nothing, as for the first movie.
    background_ = {255, 255, 255, 255};
    for (const swf::Tag& tag : file.tags) {
        swf::Rgba color;
        if (tag.code == swf::TagCode::SetBackgroundColor &&
            swf::DecodeSetBackgroundColor(tag, color)) {
            background_ = color;
            break;
        }
    }
    backgroundSet_ = true;
}

Movie::~Movie() {
    // Shared objects are flushed while the runtime and the timelines still exist.
    try {
        avm1::FlushSharedObjects(*avm1_);
    } catch (...) { // a script's getter may throw or run away; the movie goes all the same
    }
    levels_.clear(); // timelines unregister themselves while the registry still exists
    root_.reset();
}

std::unique_ptr<Movie> Movie::Load(std::span<const uint8_t> bytes, std::string& error,
                                   std::string url) {
    swf::Movie file;
    // On failure, ReadMovie has already filled `error`.
    if (!swf::ReadMovie(bytes, file, error))
        return nullptr;
    return std::make_unique<Movie>(std::move(file), nullptr, std::move(url));
}

std::unique_ptr<Movie> Movie::LoadFile(const std::string& path, std::string& error) {
    swf::Movie file;
    if (!swf::ReadMovieFile(path, file, error))
        return nullptr;
    return std::make_unique<Movie>(std::move(file), nullptr, path);
}

void Movie::GotoFrame(uint32_t frame) {
    root_->Stop();
    // A frame past the end goes to the last frame; the root is stopped first so it stays on that
    // frame.
    root_->GotoFrame(std::min(frame, root_->TotalFrames() - 1));
    DrainActions();
}

void Movie::StartEventSound(const Timeline& owner, uint16_t soundId, const swf::SoundInfo& info) {
    avm1::StartTimelineSound(*avm1_, owner.InstanceId(), soundId, info);
}

void Movie::NextFrame() {
    ++tick_;
    // Movies that arrived since the last frame show their first frame in this tick, before RunTick
    // advances the timelines.
    loading_->StartArrived();
    RunTick();
    DrainActions();
    avm1::RunFrameEnd(*avm1_); // what scripts left for the end of the frame
    DrainActions();
    // With the default argument, requests the host's fetcher never took go to local files.
    loading_->Update(); // what loaded since the last frame
    InputDispatch::SyncBoundText(*this);
    InputDispatch::UpdateHover(*this);
}

Timeline* Movie::FindTimeline(uint64_t id) const {
    // Gives nullptr for an id that has no registered timeline.
    auto it = timelines_.find(id);
    return it == timelines_.end() ? nullptr : it->second;
}

std::shared_ptr<const TimelineData> Movie::SpriteData(uint16_t id) const {
    auto it = sprites_.find(id);
    return it == sprites_.end() ? nullptr : it->second;
}

void Movie::DefineThrough(uint32_t frame) {
    const auto& frames = rootData_->frames;
    // `last` is clamped to the final frame and computed as a signed value, so an empty frame list
    // gives -1 and nothing is defined. Example: with definedThrough_ at 1, frame 9 and 4 frames,
    // frames 2 and 3 are defined; each frame's definitions are added once and in order.
    int64_t last = std::min<int64_t>(frame, static_cast<int64_t>(frames.size()) - 1);
    for (; definedThrough_ < last; ++definedThrough_)
        for (const swf::Tag& tag : frames[definedThrough_ + 1].definitions)
            Define(tag);
}

void Movie::Define(const swf::Tag& tag, ImportedFile* from) {
    using namespace swf::TagCode;
    std::optional<uint16_t> id = swf::DefinedCharacterId(tag);
    // Maps ids referenced inside an imported character into this movie's id space; the movie's own
    // ids pass through unchanged.
    IdMapping to = [&](uint16_t sourceId) { return from ? ImportedId(*from, sourceId) : sourceId; };
    if (id && from)
        id = from->ids.at(*id); // mapped before its definition is read
    // A duplicate id is skipped before any decoding, so later definitions of the same id cost
    // nothing.
    if (id && dictionary_.Find(*id))
        return; // the first definition of an id wins; decode nothing twice
    auto add = [&](Character character) {
        // An imported character takes the mapped id in its own id field, for the variants that
        // have one, and then has its references remapped.
        if (from) {
            std::visit(
                [&](auto& c) {
                    if constexpr (requires { c.id; })
                        c.id = *id;
                },
                character);
            RemapCharacter(character, to);
        }
        dictionary_.Add(*id, std::move(character));
    };
    // Sprites are built with the version of the file they came from.
    const int version = from ? from->file.version : file_.version;
    switch (tag.code) {
    case DefineShape:
    case DefineShape2:
    case DefineShape3:
    case DefineShape4:
        add(DecodeCharacter<swf::DefineShape>(tag, swf::DecodeShape, "shape"));
        break;
    case DefineMorphShape:
    case DefineMorphShape2:
        add(DecodeCharacter<swf::DefineMorphShape>(tag, swf::DecodeMorphShape, "morph shape"));
        break;
    case DefineBits:
    case DefineBitsJPEG2:
    case DefineBitsJPEG3:
    case DefineBitsJPEG4:
        add(DecodeCharacter<swf::DefineBitsJpeg>(tag, swf::DecodeBitsJpeg, "JPEG bitmap"));
        break;
    case DefineBitsLossless:
    case DefineBitsLossless2: {
        Character character = DecodeCharacter<swf::DefineBitsLossless>(
            tag, swf::DecodeBitsLossless, "lossless bitmap");
        auto& bitmap = std::get<swf::DefineBitsLossless>(character);
        if (!swf::BitmapSizeAllowed(bitmap.width, bitmap.height)) {
            // As in Flash Player the bitmap shows nothing; its data is not kept either.
            ReportUnsupported("lossless bitmap of " + std::to_string(bitmap.width) + " x " +
                              std::to_string(bitmap.height) +
                              " pixels, beyond Flash's bitmap size limits (not shown)");
            // The oversized bitmap is still added, but with no pixel data.
            bitmap.zlibData = {};
        }
        add(std::move(character));
        break;
    }
    case DefineFont:
    case DefineFont2:
    case DefineFont3:
        add(DecodeCharacter<swf::DefineFont>(tag, swf::DecodeFont, "font"));
        break;
    case DefineText:
    case DefineText2:
        add(DecodeCharacter<swf::DefineText>(tag, swf::DecodeText, "text"));
        break;
    case DefineSprite: {
        swf::DefineSprite sprite;
        if (!swf::DecodeSprite(tag, sprite))
            ReportUnsupported("damaged DefineSprite (played as far as read)");
        auto data = TimelineData::Build(sprite.tags, version, false);
        if (from) {
            // The built data is shared and const, so an imported sprite is remapped on a copy.
            auto mapped = std::make_shared<TimelineData>(*data);
            RemapTimeline(*mapped, to);
            data = std::move(mapped);
        }
        // try_emplace keeps any timeline already stored under this id.
        sprites_.try_emplace(*id, std::move(data));
        add(SpriteDefinition{*id, sprite.frameCount, std::move(sprite.tags)});
        break;
    }
    case DefineSound: {
        swf::DefineSound sound;
        if (swf::DecodeSound(tag, sound)) {
            sound.id = *id;
            static constexpr double kRates[] = {5512.5, 11025, 22050, 44100};
            // Length in milliseconds, with the rate chosen by the low two bits. Example: 44100
            // samples at index 3 (44100 Hz) give 1000 ms.
            soundLengths_[*id] = std::round(sound.sampleCount * 1000.0 / kRates[sound.rate & 3]);
            sink_->DefineSound(sound);
        } else {
            ReportUnsupported("damaged DefineSound");
        }
        // A placeholder entry is still added, so the id counts as defined and later duplicates are
        // skipped.
        add(std::monostate{}); // the sound layer keeps the samples
        break;
    }
    case DefineVideoStream: {
        VideoStreamDefinition video;
        if (!swf::DecodeVideoStream(tag, video.stream))
            ReportUnsupported("damaged DefineVideoStream");
        const swf::Movie& source = from ? from->file : file_;
        // Frames are gathered under the stream's id in the source file; the mapped id is set only
        // afterwards.
        video.frames = GatherVideoFrames(source, video.stream.id);
        video.stream.id = *id;
        add(std::move(video));
        break;
    }
    case DefineButton:
    case DefineButton2:
        add(DecodeCharacter<swf::DefineButton>(tag, swf::DecodeButton, "button"));
        break;
    case DefineEditText:
        add(DecodeCharacter<swf::DefineEditText>(tag, swf::DecodeEditText, "edit text"));
        break;
    case DefineButtonCxform:
    case DefineButtonSound:
        // Button extras and imports are handled only for the movie's own tags, not for imported
        // ones.
        if (!from)
            InputDispatch::DefineButtonExtra(*this, tag);
        break;
    case ImportAssets:
    case ImportAssets2:
        if (!from)
            Import(tag);
        break;
    case JPEGTables:
        // Only the first JPEGTables tag is kept.
        if (dictionary_.jpegTables.empty())
            dictionary_.jpegTables.assign(tag.body.begin(), tag.body.end());
        break;
    case CSMTextSettings: {
        uint16_t textId = 0;
        swf::DefineEditText::Rendering rendering;
        if (!swf::DecodeTextSettings(tag, textId, rendering))
            break;
        // The settings apply only to edit text that is already defined; otherwise they are
        // dropped.
        Character* character = dictionary_.FindForUpdate(to(textId));
        if (auto* text = character ? std::get_if<swf::DefineEditText>(character) : nullptr)
            text->rendering = rendering;
        break;
    }
    case DefineFontInfo:
    case DefineFontInfo2: {
        swf::DefineFontInfo info;
        if (!swf::DecodeFontInfo(tag, info))
            break;
        info.fontId = to(info.fontId);
        // Font info is merged into a font that is already defined; it is ignored if the id is
        // missing or is not a font.
        Character* character = dictionary_.FindForUpdate(info.fontId);
        auto* font = character ? std::get_if<swf::DefineFont>(character) : nullptr;
        if (!font)
            break;
        font->name = info.name;
        font->bold = info.bold;
        font->italic = info.italic;
        font->smallText = info.smallText;
        font->shiftJis = info.shiftJis;
        font->ansi = info.ansi;
        font->wideCodes = info.wideCodes;
        font->languageCode = info.languageCode;
        font->codes = std::move(info.codes);
        break;
    }
    default:
        // A tag that defines an id gets a placeholder entry and a report; tags without an id are
        // ignored silently.
        if (id) {
            // Known id, nothing to draw yet (buttons, edit text, sounds, video...).
            add(std::monostate{});
            ReportUnsupported(std::string("tag ") + std::to_string(tag.code) + " " +
                              swf::TagName(tag.code));
        }
        break;
    }
}

// QueueActions and DrainActions live with the interpreter (Actions.cpp).

} // namespace core
