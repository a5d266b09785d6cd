// NetStream from scripts: an FLV file fetched through the movie's loader plays by the movie's
// clock, with Flash's status codes, its script data as onMetaData and onCuePoint calls, and
// seeks to key frames. The pictures themselves need the media layer's decoders (tested there).

#include "CoreTestSupport.h"

#include "engine/core/FlvPlayback.h"
#include "engine/core/Loading.h"
#include "engine/core/avm1/Runtime.h"

#include <cmath>
#include <cstring>

using namespace coretest;
using core::avm1::Args;
using core::avm1::Runtime;
using core::avm1::Value;

namespace core::avm1 {
std::shared_ptr<StreamVideo> NetStreamPictures(const Value& value);
}

namespace {

// FLV writing: tags with their times, framed by the previous-size fields.
struct FlvWriter {
    Bytes bytes{'F', 'L', 'V', 1, 0x01, 0, 0, 0, 9, 0, 0, 0, 0};
    void Tag(uint8_t type, uint32_t ms, const Bytes& data) {
        const uint32_t size = uint32_t(data.size());
        bytes.insert(bytes.end(), {type, uint8_t(size >> 16), uint8_t(size >> 8), uint8_t(size),
                                   uint8_t(ms >> 16), uint8_t(ms >> 8), uint8_t(ms),
                                   uint8_t(ms >> 24), 0, 0, 0});
        bytes.insert(bytes.end(), data.begin(), data.end());
        const uint32_t total = size + 11;
        bytes.insert(bytes.end(), {uint8_t(total >> 24), uint8_t(total >> 16),
                                   uint8_t(total >> 8), uint8_t(total)});
    }
};

void AmfString(Bytes& out, const std::string& s) {
    out.insert(out.end(), {0x02, uint8_t(s.size() >> 8), uint8_t(s.size())});
    out.insert(out.end(), s.begin(), s.end());
}

// name(object {key: value}) as an AMF0 script data tag.
Bytes ScriptCall(const std::string& name, const std::string& key, double value) {
    Bytes out;
    AmfString(out, name);
    out.insert(out.end(), {0x03, uint8_t(key.size() >> 8), uint8_t(key.size())});
    out.insert(out.end(), key.begin(), key.end());
    out.push_back(0x00);
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    for (int i = 7; i >= 0; --i)
        out.push_back(uint8_t(bits >> (8 * i)));
    out.insert(out.end(), {0x00, 0x00, 0x09});
    return out;
}

// Half a second at 10 pictures a second, key frames at 0 and 200 ms; metadata first and a
// cue point at 300 ms.
Bytes SampleFlv() {
    FlvWriter w;
    w.Tag(18, 0, ScriptCall("onMetaData", "duration", 0.5));
    for (uint32_t ms = 0; ms <= 400; ms += 100) {
        const bool key = ms == 0 || ms == 200;
        w.Tag(9, ms, {uint8_t((key ? 0x10 : 0x20) | 2), 0x00, 0x00, 0x84});
        if (ms == 300)
            w.Tag(18, ms, ScriptCall("onCuePoint", "time", 0.3));
    }
    return w.bytes;
}

// Three seconds of pictures at 10 a second (each a key frame) over three seconds of silent
// 16-bit mono PCM at 44 kHz, one audio tag a picture.
Bytes FlvWithSound() {
    FlvWriter w;
    for (uint32_t ms = 0; ms < 3000; ms += 100) {
        w.Tag(9, ms, {0x12, 0x00, 0x00, 0x84});
        Bytes audio(1 + 4410 * 2, 0);
        audio[0] = 0x3E; // PCM little-endian, 44 kHz, 16-bit, mono
        w.Tag(8, ms, audio);
    }
    return w.bytes;
}

// A sound sink whose script channels are heard where the test says.
struct HeardSink final : core::NullSoundSink {
    void StartChannel(uint64_t c, uint16_t, uint32_t inPoint44, uint32_t, const Mix&) override {
        channel = c;
        starts.push_back(inPoint44);
    }
    void StopChannel(uint64_t c) override {
        if (c == channel)
            channel = 0;
    }
    int64_t ChannelHeard44(uint64_t c) const override { return c && c == channel ? heard : -1; }
    uint64_t channel = 0;
    int64_t heard = -1;
    std::vector<uint32_t> starts;
};

class NetStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        swftest::MovieOptions options;
        options.frameRate = 10;
        Bytes file = swftest::Movie(options, {swftest::ShowFrame()});
        std::string error;
        swf::Movie parsed;
        ASSERT_TRUE(swf::ReadMovie(file, parsed, error)) << error;
        movie_ = std::make_unique<core::Movie>(
            std::move(parsed), nullptr, "/nowhere/movie.swf", [&](core::Movie& m) {
                m.SetFetcher([this](const core::FetchRequest& request, core::FetchDone done) {
                    core::FetchResponse response;
                    response.ok = request.url == "clip.flv";
                    if (response.ok)
                        response.bytes = flv_;
                    done(std::move(response));
                });
            });
    }

    Runtime& Rt() { return movie_->Script(); }
    Value New(const char* className, std::vector<Value> args = {}) {
        return Rt().Construct(Rt().GetMember(Value(Rt().global), className), args);
    }
    // A connected stream whose events land in events_.
    Value ConnectedStream() {
        Value nc = New("NetConnection");
        Value null = Value::Null();
        Rt().CallMethod(nc, "connect", {&null, 1});
        Value ns = New("NetStream", {nc});
        // Each handler notes its first argument's `field`, after `prefix`.
        auto record = [this](std::string prefix, const char* field) {
            return Value(Rt().NewFunction(
                [this, prefix, field](Runtime& rt, const Value&, Args args) -> Value {
                    Value arg = args.empty() ? Value() : args[0];
                    events_.push_back(prefix + rt.ToString(rt.GetMember(arg, field)));
                    return Value();
                }));
        };
        Rt().SetMember(ns, "onStatus", record("", "code"));
        Rt().SetMember(ns, "onMetaData", record("onMetaData ", "duration"));
        Rt().SetMember(ns, "onCuePoint", record("onCuePoint ", "time"));
        return ns;
    }
    double Number(const Value& ns, const char* name) {
        return Rt().ToNumber(Rt().GetMember(ns, name));
    }
    void Call(const Value& ns, const char* method, std::vector<Value> args = {}) {
        Rt().CallMethod(ns, method, args);
    }

    Bytes flv_ = SampleFlv();
    std::unique_ptr<core::Movie> movie_;
    std::vector<std::string> events_;
};

TEST_F(NetStreamTest, PlaysToTheEndWithFlashsStatusCodes) {
    Value ns = ConnectedStream();
    Call(ns, "play", {Value("clip.flv")});
    movie_->NextFrame(); // the answer is applied after the frame
    EXPECT_EQ(events_, (std::vector<std::string>{"NetStream.Play.Start", "onMetaData 0.5",
                                                 "NetStream.Buffer.Full"}));
    EXPECT_EQ(Number(ns, "bytesTotal"), double(flv_.size()));
    EXPECT_EQ(Number(ns, "bytesLoaded"), double(flv_.size()));
    events_.clear();
    for (int i = 0; i < 3; ++i)
        movie_->NextFrame();
    EXPECT_NEAR(Number(ns, "time"), 0.3, 1e-9);
    EXPECT_NEAR(Number(ns, "bufferLength"), 0.1, 1e-9);
    EXPECT_EQ(events_, std::vector<std::string>{}); // the cue point comes at 300 ms, not before
    movie_->NextFrame();
    EXPECT_EQ(events_, std::vector<std::string>{"onCuePoint 0.3"});
    events_.clear();
    for (int i = 0; i < 3; ++i)
        movie_->NextFrame();
    EXPECT_EQ(events_, (std::vector<std::string>{"NetStream.Buffer.Flush", "NetStream.Play.Stop",
                                                 "NetStream.Buffer.Empty"}));
    EXPECT_NEAR(Number(ns, "time"), 0.4, 1e-9); // stays at the last picture
}

TEST_F(NetStreamTest, PauseHoldsTheTimeAndSeekGoesToTheKeyFrameBefore) {
    Value ns = ConnectedStream();
    Call(ns, "play", {Value("clip.flv")});
    movie_->NextFrame();
    movie_->NextFrame();
    Call(ns, "pause"); // no argument: toggles
    const double held = Number(ns, "time");
    movie_->NextFrame();
    movie_->NextFrame();
    EXPECT_EQ(Number(ns, "time"), held);
    Call(ns, "pause", {Value(false)});
    movie_->NextFrame();
    EXPECT_NEAR(Number(ns, "time"), held + 0.1, 1e-9);

    events_.clear();
    Call(ns, "seek", {Value(0.35)});
    EXPECT_NEAR(Number(ns, "time"), 0.2, 1e-9);
    Call(ns, "seek", {Value(9.0)}); // past what the file holds
    EXPECT_NEAR(Number(ns, "time"), 0.2, 1e-9);
    EXPECT_EQ(events_, (std::vector<std::string>{"NetStream.Seek.Notify",
                                                 "NetStream.Seek.InvalidTime"}));
    Call(ns, "close");
    EXPECT_EQ(Number(ns, "time"), 0);
}

TEST_F(NetStreamTest, TheTimeFollowsTheSoundAsHeard) {
    flv_ = FlvWithSound();
    HeardSink sink;
    movie_->SetSoundSink(&sink);
    Value ns = ConnectedStream();
    Call(ns, "play", {Value("clip.flv")});
    movie_->NextFrame();
    ASSERT_EQ(sink.starts, std::vector<uint32_t>{0});
    // Each step: where the sound is heard (samples, -1: unknown), frames run, the time after.
    struct Step {
        int64_t heard;
        int frames;
        double seconds;
    } steps[] = {
        {0, 1, 0.0},        // not heard yet: the picture waits for the sound
        {11025, 1, 0.25},   // the sound ran ahead: so does the picture
        {11025, 2, 0.25},   // the output is late: the picture holds
        {11025, 10, 0.45},  // held over a second: the movie's clock takes over
        {-1, 1, 0.55},      // nothing known (no output): the clock goes on
        {44100, 1, 1.0},    // heard again
    };
    for (const Step& step : steps) {
        sink.heard = step.heard;
        for (int i = 0; i < step.frames; ++i)
            movie_->NextFrame();
        EXPECT_NEAR(Number(ns, "time"), step.seconds, 1e-9) << "heard " << step.heard;
    }
    // A seek restarts the sound at the key frame, and the time waits for it to be heard.
    Call(ns, "seek", {Value(2.0)});
    EXPECT_EQ(sink.starts.back(), 88200u);
    sink.heard = 88200 - 2000; // the output still plays what it held before the seek
    movie_->NextFrame();
    EXPECT_NEAR(Number(ns, "time"), 2.0, 1e-9);
    auto pictures = core::avm1::NetStreamPictures(ns);
    ASSERT_TRUE(pictures && pictures->playback);
    EXPECT_NEAR(pictures->playback->TimeMs(), 2000, 1e-9);
}

TEST_F(NetStreamTest, MissingFilesAndStreamsWithoutAConnection) {
    Value ns = ConnectedStream();
    Call(ns, "play", {Value("missing.flv")});
    movie_->NextFrame();
    EXPECT_EQ(events_, std::vector<std::string>{"NetStream.Play.StreamNotFound"});

    // Bytes that are no FLV are not found either.
    flv_ = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'f', 'l', 'v', '!'};
    events_.clear();
    Call(ns, "play", {Value("clip.flv")});
    movie_->NextFrame();
    EXPECT_EQ(events_, std::vector<std::string>{"NetStream.Play.StreamNotFound"});

    // Without a connection the stream has no properties and plays nothing.
    Value lone = New("NetStream", {New("NetConnection")});
    EXPECT_TRUE(Rt().GetMember(lone, "time").IsUndefined());
    Call(lone, "play", {Value("clip.flv")});
    movie_->NextFrame();
    EXPECT_TRUE(Rt().GetMember(lone, "bytesTotal").IsUndefined());
}

} // namespace
