// The units of the analysis signal, in one place for every room that meets
// them: the media code writes the signal (the extraction's WAV file), the
// fingerprint code cuts it into blocks and frames, and the job, the composition
// and the command line turn landmark frames into seconds. It lives in platform
// because media and fingerprint may both use platform but not each other.
// Header only, constants only.
#pragma once

namespace brindle::units {

// The analysis signal: mono, signed 16-bit, 8000 samples a second. Every
// file's sound is brought to this rate before fingerprinting, so landmarks of
// any two files compare; it keeps the band up to 4 kHz, where the peaks are.
inline constexpr int sampleRate = 8000;  // Hz
inline constexpr int sampleBytes = 2;    // bytes of one sample (16-bit)

// The extraction's WAV file holds the signal behind the canonical RIFF/WAVE
// header (RIFF, "fmt " and "data" chunks, nothing else): the samples start at
// this byte, which is even, so they can be read in place as 16-bit values.
inline constexpr int wavHeaderBytes = 44;

// One landmark frame, the spectrogram's hop and the unit of landmark times,
// clip lengths and offsets: 192 samples, 24 ms.
inline constexpr int frameSamples = 192;
// One analysis window: two frames, 384 samples, 48 ms.
inline constexpr int windowSamples = 2 * frameSamples;
// The frequency bins in use: 0..191 of the window's transform, 0 Hz to just
// under 4 kHz in steps of 20.8 Hz.
inline constexpr int bins = windowSamples / 2;

// One block: the signal is fingerprinted in blocks of 80 000 samples, 10 s,
// each on its own (so blocks run in parallel and while the sound arrives).
inline constexpr int blockSamples = 10 * sampleRate;

static_assert(sampleRate % 1000 == 0 && frameSamples * 1000 / sampleRate == 24);
static_assert(wavHeaderBytes % sampleBytes == 0);
static_assert(bins == 192 && windowSamples == 384 && blockSamples == 80000);

// Seconds of a landmark-frame count: frames × 192 / 8000, in single precision
// as the matcher's log lines and the composition's offset use it.
inline float framesToSeconds(float frames) { return frames * frameSamples / sampleRate; }

}  // namespace brindle::units
