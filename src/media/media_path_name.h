// The media-path name: 32 upper-case hexadecimal digits of the MD5 digest of a
// media file's full path. It names the file's temporary WAV file and its
// fingerprint cache file, so equal paths share them.
#pragma once

#include <string>

namespace brindle::media {

// The digest covers the path's bytes up to its first NUL byte, if any.
std::string mediaPathName(const std::string& path);

}  // namespace brindle::media
