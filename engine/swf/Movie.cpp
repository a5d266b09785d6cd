// The file header, decompression (zlib for CWS, LZMA for ZWS) and the tag list.

#include "engine/swf/Decode.h"
#include "engine/swf/Limits.h"
#include "engine/swf/Reader.h"

#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>

namespace swf {

namespace {

// Signature (3 bytes), version (1) and the little-endian file length (4). Compressed files keep
// these bytes uncompressed.
constexpr size_t kHeaderSize = 8;
// Nothing a player can show needs more; a header claiming more is cut here.
constexpr size_t kMaxMovieBytes = 512u * 1024 * 1024;
// Output grows by at most this much per decoder call, so memory follows what the stream actually
// yields rather than what the header claims.
constexpr size_t kChunk = 64 * 1024;

// ZWS: 4-byte compressed length and 5 bytes of LZMA properties follow the common header.
bool InflateLzma(std::span<const uint8_t> file, size_t maxOutput, std::vector<uint8_t>& out,
                 std::string& warning) {
    // 17 is the 8-byte common header, the 4-byte compressed length and the 5 property bytes. The
    // compressed length itself is not used.
    if (file.size() < 17) {
        warning = "the LZMA header is cut short";
        return false;
    }
    // liblzma's .lzma ("alone") format: 5 property bytes, then the 64-bit uncompressed size.
    uint8_t header[13];
    // The 5 bytes at offset 12 become the properties byte and the little-endian dictionary size of
    // an .lzma header.
    std::copy_n(file.begin() + 12, 5, header);
    // A dictionary larger than the whole output is never used; capping it bounds memory.
    uint32_t dict = uint32_t(header[1]) | uint32_t(header[2]) << 8 | uint32_t(header[3]) << 16 |
                    uint32_t(header[4]) << 24;
    // The cap is never below 4096 bytes. Example: with a maxOutput of 1,000,000, a claimed 64 MiB
    // dictionary is rewritten as 1,000,000.
    uint32_t cap = static_cast<uint32_t>(std::max<size_t>(maxOutput, 4096));
    if (dict > cap) {
        dict = cap;
        for (int i = 0; i < 4; ++i)
            header[1 + i] = static_cast<uint8_t>(dict >> (8 * i));
    }
    // The size field is set to maxOutput rather than left unknown, so the decoder works toward the
    // length the caller expects.
    uint64_t size = maxOutput;
    for (int i = 0; i < 8; ++i)
        header[5 + i] = static_cast<uint8_t>(size >> (8 * i));

    std::vector<uint8_t> input(header, header + sizeof header);
    input.insert(input.end(), file.begin() + 17, file.end());

    lzma_stream strm = LZMA_STREAM_INIT;
    // The second argument is liblzma's memory limit for the decoder, here 256 MiB.
    if (lzma_alone_decoder(&strm, 256u * 1024 * 1024) != LZMA_OK) {
        warning = "the LZMA decoder could not start";
        return false;
    }
    out.clear();
    strm.next_in = input.data();
    strm.avail_in = input.size();
    lzma_ret ret = LZMA_OK;
    while (ret == LZMA_OK && out.size() < maxOutput) {
        size_t before = out.size();
        size_t grow = std::min(kChunk, maxOutput - before);
        out.resize(before + grow);
        strm.next_out = out.data() + before;
        strm.avail_out = grow;
        ret = lzma_code(&strm, LZMA_FINISH);
        out.resize(before + (grow - strm.avail_out));
    }
    // A full output buffer counts as success even if the stream holds more, as in Inflate.
    bool ok = ret == LZMA_OK || ret == LZMA_STREAM_END || out.size() == maxOutput;
    if (!ok)
        warning = "the LZMA data is damaged or cut short";
    lzma_end(&strm);
    return ok;
}

// Records how a tag list stopped: at an End tag, by running out of data without one, or at a tag
// whose header or body overruns the data.
enum class TagListEnd { EndTag, DataEnded, Overrun };

TagListEnd ReadTagList(std::span<const uint8_t> data, uint32_t baseOffset, std::vector<Tag>& out) {
    ByteReader r(data);
    while (!r.AtEnd()) {
        uint16_t header = r.U16();
        if (r.Failed())
            return TagListEnd::Overrun;
        Tag tag;
        // The short header packs the code in the top 10 bits and the length in the low 6. A length
        // of 0x3F means a 32-bit length follows. Example: 0x0083 gives code 2 and length 3.
        tag.code = header >> 6;
        uint32_t length = header & 0x3F;
        if (length == 0x3F) {
            length = r.U32();
            if (r.Failed())
                return TagListEnd::Overrun;
        }
        if (length > r.Remaining())
            return TagListEnd::Overrun;
        // The offset is relative to the movie's decompressed bytes when baseOffset is where data
        // starts within them.
        tag.offset = baseOffset + static_cast<uint32_t>(r.Position());
        tag.body = r.Bytes(length);
        // The End tag's body is consumed, but the tag is not added to the list, and tags after it
        // are never read.
        if (tag.code == TagCode::End)
            return TagListEnd::EndTag;
        out.push_back(tag);
    }
    return TagListEnd::DataEnded;
}

} // namespace

// Decompresses a zlib stream into at most maxOutput bytes, growing out in kChunk steps. Returns
// true at the stream's end or when out reaches maxOutput. A cut or damaged stream returns false,
// with whatever was decoded kept in out.
bool Inflate(std::span<const uint8_t> data, size_t maxOutput, std::vector<uint8_t>& out) {
    out.clear();
    z_stream strm{};
    if (inflateInit(&strm) != Z_OK)
        return false;
    strm.next_in = const_cast<Bytef*>(data.data());
    int ret = Z_OK;
    size_t inLeft = data.size();
    while (ret == Z_OK && out.size() < maxOutput) {
        // zlib counts in 32-bit units; feed large inputs piecewise.
        if (strm.avail_in == 0) {
            if (inLeft == 0)
                break;
            // Example: a 3 GiB input is handed to zlib in three 1 GiB pieces.
            strm.avail_in = static_cast<uInt>(std::min<size_t>(inLeft, 1u << 30));
            inLeft -= strm.avail_in;
        }
        size_t before = out.size();
        size_t grow = std::min(kChunk, maxOutput - before);
        out.resize(before + grow);
        strm.next_out = out.data() + before;
        strm.avail_out = static_cast<uInt>(grow);
        ret = inflate(&strm, Z_NO_FLUSH);
        out.resize(before + (grow - strm.avail_out));
        // Z_BUF_ERROR with all input already handed over means the stream was cut short.
        if (ret == Z_BUF_ERROR && strm.avail_in == 0 && inLeft == 0)
            break;
    }
    inflateEnd(&strm);
    // Filling the whole output counts as success: the caller asked for no more.
    return ret == Z_STREAM_END || out.size() == maxOutput;
}

// Parses a tag list such as a sprite's. Reaching the end of the data without an End tag still
// counts as success; only an overrun fails.
bool ReadTags(std::span<const uint8_t> data, uint32_t baseOffset, std::vector<Tag>& out) {
    return ReadTagList(data, baseOffset, out) != TagListEnd::Overrun;
}

// Returns false only when the file is shorter than the header or has an unknown signature. Every
// later problem is recorded in warnings (and usually in truncated), and the call still returns
// true with what could be read.
bool ReadMovie(std::span<const uint8_t> file, Movie& out, std::string& error) {
    out = Movie{};
    if (file.size() < kHeaderSize) {
        error = "The file is too short to be a SWF movie.";
        return false;
    }
    std::string sig(reinterpret_cast<const char*>(file.data()), 3);
    if (sig != "FWS" && sig != "CWS" && sig != "ZWS") {
        error = "The file is not a SWF movie (no FWS, CWS or ZWS signature).";
        return false;
    }
    out.signature = sig;
    out.version = file[3];
    out.declaredLength = uint32_t(file[4]) | uint32_t(file[5]) << 8 | uint32_t(file[6]) << 16 |
                         uint32_t(file[7]) << 24;

    // Shared because each tag body is a span into these bytes. The spans stay valid while
    // out.bytes holds them.
    auto bytes = std::make_shared<std::vector<uint8_t>>();
    if (sig == "FWS") {
        bytes->assign(file.begin(), file.end());
        if (out.declaredLength != file.size())
            out.warnings.push_back(
                "the header's file length (" + std::to_string(out.declaredLength) +
                ") differs from the file's size (" + std::to_string(file.size()) + ")");
    } else {
        // The header's length counts the 8 uncompressed header bytes, so the body wants that many
        // fewer. A length of 8 or less asks for nothing.
        size_t want = out.declaredLength > kHeaderSize ? out.declaredLength - kHeaderSize : 0;
        if (want > kMaxMovieBytes) {
            out.warnings.push_back("the header's file length is too large; reading at most " +
                                   std::to_string(kMaxMovieBytes) + " bytes");
            want = kMaxMovieBytes;
        }
        // zlib data cannot hold more than about 1032 times its size: a header claiming more
        // is damaged, and nothing beyond what the data can hold is ever set aside for it.
        const uint64_t canHold = (file.size() - kHeaderSize) * kMaxInflateRatio + 1024;
        // Only the zlib path is capped by the ratio. Example: a 1,000-byte CWS file can hold at
        // most 992 × 1032 + 1024 = 1,024,768 bytes.
        if (sig == "CWS" && want > canHold) {
            out.warnings.push_back("the header's file length (" +
                                   std::to_string(out.declaredLength) +
                                   ") is more than the compressed data can hold");
            want = static_cast<size_t>(canHold);
        }
        std::vector<uint8_t> body;
        bool ok;
        std::string warning;
        if (sig == "CWS") {
            ok = Inflate(file.subspan(kHeaderSize), want, body);
            if (!ok)
                warning = "the zlib data is damaged or cut short";
        } else {
            ok = InflateLzma(file, want, body, warning);
        }
        if (!ok) {
            out.truncated = true;
            out.warnings.push_back(warning);
        }
        // The rebuilt buffer keeps the 8 header bytes in front of the decompressed body, so
        // positions in it match those of an uncompressed file.
        bytes->reserve(kHeaderSize + body.size());
        bytes->assign(file.begin(), file.begin() + kHeaderSize);
        bytes->insert(bytes->end(), body.begin(), body.end());
    }
    out.bytes = bytes;

    ByteReader r(std::span<const uint8_t>(*bytes).subspan(kHeaderSize));
    out.frameSize = ReadRect(r);
    // The frame rate is 8.8 fixed point: 0x1800 reads as 24.0.
    out.frameRate = r.U16() / 256.0;
    out.frameCount = r.U16();
    if (r.Failed()) {
        out.truncated = true;
        out.warnings.push_back("the movie header is cut short");
        // A header cut short still yields a movie, with no tags.
        return true;
    }
    // Tag offsets are measured from the start of bytes, header included.
    size_t tagsStart = kHeaderSize + r.Position();
    TagListEnd end = ReadTagList(std::span<const uint8_t>(*bytes).subspan(tagsStart),
                                 static_cast<uint32_t>(tagsStart), out.tags);
    if (end == TagListEnd::Overrun) {
        out.truncated = true;
        out.warnings.push_back("tag " + std::to_string(out.tags.size() + 1) +
                               " runs past the end of the data; the tags before it are kept");
    } else if (end == TagListEnd::DataEnded) {
        out.truncated = true;
        out.warnings.push_back("the data ends before the End tag");
    }
    return true;
}

bool ReadMovieFile(const std::string& path, Movie& out, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "The file cannot be opened.";
        return false;
    }
    std::vector<uint8_t> data;
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    // The same ceiling as for decompressed data. The check also rejects a failed tellg, which
    // returns -1.
    if (size < 0 || static_cast<uint64_t>(size) > kMaxMovieBytes) {
        error = "The file is too large to be a SWF movie.";
        return false;
    }
    data.resize(static_cast<size_t>(size));
    if (size > 0 && !in.read(reinterpret_cast<char*>(data.data()), size)) {
        error = "The file cannot be read.";
        return false;
    }
    return ReadMovie(data, out, error);
}

} // namespace swf
