// A catalogue of small camera movies and recorder files in the containers and
// codecs users bring, each two seconds long, with what probing should find.
#pragma once

#include <string>
#include <vector>

namespace brindle::media::testing {

struct SampleMedia {
    std::string name;                 // file name; its extension picks the container
    std::vector<std::string> recipe;  // ffmpeg arguments that make it
    int videoTracks;
    int audioTracks;
    int channels;     // of the first audio track, whose left channel alone holds the tone
    float frameRate;  // of the first video track, else of the first audio track
};

// Every sample; the movies first.
const std::vector<SampleMedia>& sampleMedia();
// The catalogue entry called name (an empty entry if there is none).
const SampleMedia& sample(const std::string& name);
// The path of the sample's file, made on first use.
std::string samplePath(const std::string& name);

inline constexpr double kSampleSeconds = 2.0;

}  // namespace brindle::media::testing
