// What real media have. A sample rate, channel count or length beyond these comes from a damaged or forged header, and believing it would
// cost gigabytes: a rate field of 1 Hz stretches every second of samples to
// hours of extracted sound, a track said to start days late is preceded by
// days of silence. Such a file is refused, naming the field, before anything
// is written.
#pragma once

#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

namespace brindle::media {

// 5 512 Hz is the lowest rate in common use; 768 kHz the highest any
// converter records.
inline constexpr int kLowestSampleRate = 5000;
inline constexpr int kHighestSampleRate = 768000;
// Third-order ambisonics has 16 channels, large multitrack recorders 32 or 64.
inline constexpr int kMostChannels = 64;
// Three days: longer than any take, and the extracted sound of three days
// still fits a WAV file.
inline constexpr double kLongestSeconds = 72 * 3600.0;

// Empty when a sound at this rate and channel count is one real media can
// have; otherwise which field is outside, in words.
std::string soundFieldsOutside(int sampleRate, int channels);

// Empty when every sound track of the opened file is within what real media
// have, and no picture or sound track starts or ends more than kLongestSeconds
// after the earliest; otherwise the first track and field that is not, in words.
std::string outsideRealMedia(const AVFormatContext* context);

}  // namespace brindle::media
