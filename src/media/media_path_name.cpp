/*
 * Hashes a path's bytes with libavutil and spells the digest as text.
 */
#include "media_path_name.h"

#include <cstdio>
#include <cstring>

extern "C" {
#include <libavutil/md5.h>
}

namespace brindle::media {

std::string mediaPathName(const std::string& path) {
    uint8_t digest[16] = {};
    av_md5_sum(digest, reinterpret_cast<const uint8_t*>(path.c_str()), std::strlen(path.c_str()));
    char hex[33] = {};
    // Each pass writes two digits and a NUL that the next overwrites; the last lands in hex[32].
    for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02X", digest[i]);
    return std::string(hex, 32);
}

}  // namespace brindle::media
