/*
 * Reports a movie as ActionScript 3 on its first DoABC tag of either code, or on FileAttributes
 * with bit 0x08 from SWF 9.
 */
#include "MovieFeatures.h"

namespace corpus {

bool NeedsActionScript3(const swf::Movie& movie) {
    for (const swf::Tag& tag : movie.tags) {
        if (tag.code == swf::TagCode::DoABC || tag.code == 72) // 72: DoABC without flags
            return true;
        if (movie.version >= 9 && tag.code == swf::TagCode::FileAttributes && !tag.body.empty() &&
            (tag.body[0] & 0x08))
            return true;
    }
    return false;
}

} // namespace corpus
