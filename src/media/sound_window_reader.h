// A stretch of a file's sound, decoded on demand for the alignment code: seek,
// decode, average the channels, resample, and place every sample by the
// demuxer's timestamps on the file's timeline (0 = its earliest picture or
// sound, the origin the extraction to WAV uses), so both files of a match
// share the timeline their fingerprints were made on.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sound_window.h"

namespace brindle::media {

enum class SoundTracks {
    allMixed,   // every audio track summed, as the extraction hears the file
    firstOnly,  // the first audio track alone (the sound a written movie plays)
};

class SoundWindowReader {
public:
    SoundWindowReader();
    SoundWindowReader(const SoundWindowReader&) = delete;
    SoundWindowReader& operator=(const SoundWindowReader&) = delete;
    ~SoundWindowReader();

    // Opens the file; false (see error()) when it cannot be read or has no sound.
    bool open(const std::string& path, SoundTracks tracks);
    // Whether the last open succeeded. One reader serves any number of
    // windows, in any order, from one open input.
    bool isOpen() const { return state_ != nullptr; }

    // Fills window with [startSeconds, startSeconds + seconds) of the sound at
    // sampleRate: window.startSeconds is the time of its first sample, within
    // one sample of startSeconds. Stretches the file has no sound for (before
    // its start, past its end, gaps) are zeros. False on a read error.
    bool read(double startSeconds, double seconds, int sampleRate, align::SoundWindow& window);

    // The sample rate of the first chosen track, and where its sound ends on
    // the timeline as the container states it (for planning windows only).
    int nativeSampleRate() const;
    double soundEndSeconds() const;

    const std::string& error() const { return error_; }

private:
    struct State;
    std::unique_ptr<State> state_;
    std::string error_;
};

}  // namespace brindle::media
