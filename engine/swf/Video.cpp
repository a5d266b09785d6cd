// Video tags: a stream's definition and its frames, whose data stays encoded for the media
// layer.

#include "engine/swf/Decode.h"
#include "engine/swf/Reader.h"

namespace swf {

bool DecodeVideoStream(const Tag& tag, DefineVideoStream& out) {
    out = DefineVideoStream{};
    if (tag.code != TagCode::DefineVideoStream)
        return false;
    ByteReader r(tag.body);
    out.id = r.U16();
    out.frameCount = r.U16();
    out.width = r.U16();
    out.height = r.U16();
    uint8_t flags = r.U8();
    out.deblocking = (flags >> 1) & 7;
    out.smoothing = flags & 1;
    out.codec = r.U8();
    return r.Ok();
}

bool DecodeVideoFrame(const Tag& tag, VideoFrame& out) {
    out = VideoFrame{};
    if (tag.code != TagCode::VideoFrame)
        return false;
    ByteReader r(tag.body);
    out.streamId = r.U16();
    out.frame = r.U16();
    out.data = r.Rest();
    return r.Ok();
}

} // namespace swf
