// Splitting an action block into its records; the interpreter decodes the payloads.

#include "engine/swf/Decode.h"
#include "engine/swf/Reader.h"

namespace swf {

bool ReadActions(std::span<const uint8_t> data, std::vector<ActionRecord>& out) {
    ByteReader r(data);
    while (!r.AtEnd()) {
        ActionRecord rec;
        rec.offset = static_cast<uint32_t>(r.Position());
        rec.code = r.U8();
        if (rec.code == 0)
            return true;
        if (rec.code >= 0x80) {
            uint16_t length = r.U16();
            if (r.Failed() || length > r.Remaining())
                return false;
            rec.payload = r.Bytes(length);
        }
        out.push_back(rec);
    }
    // A block without ActionEnd still ends at its data's end.
    return true;
}

} // namespace swf
