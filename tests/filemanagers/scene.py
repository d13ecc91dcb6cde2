"""The shoot the file-manager tests work on: a short camera movie with the
poor sound its microphone heard and the recorder file of the same scene, made
from real music; and the measure of whether a movie we wrote plays in sync."""

import fcntl
import os
import shutil
import subprocess
import sys

import numpy

# Debian's drascula-music package (installed by scripts/setup.sh).
MUSIC = "/usr/share/scummvm/drascula/audio/track3.ogg"

CAMERA = "C0001.MP4"
RECORDER = "ZOOM0001.WAV"
OUTPUT = "C0001_AUDIO_REPLACED_.MOV"

# The recorder ran from the start of the music; the camera started later.
CAMERA_START = 6.0
CAMERA_SECONDS = 12.0
RECORDER_SECONDS = 24.0

ANALYSIS_RATE = 8000


def ffmpeg(*arguments):
    subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", *arguments],
                   check=True)


def _sound_source(folder):
    """Real music when the package is there, else speech made by espeak-ng."""
    if os.path.exists(MUSIC):
        return MUSIC
    print(f"note: {MUSIC} is missing (scripts/setup.sh installs drascula-music); using speech",
          file=sys.stderr)
    speech = os.path.join(folder, "speech.wav")
    subprocess.run(["espeak-ng", "-s", "150", "-w", speech,
                    "Good morning. This is take one of the interview in the garden. The birds are "
                    "loud today, so we record the sound separately with a small recorder on the "
                    "table. Please count with me: one, two, three, four, five, six, seven, eight."],
                   check=True)
    return speech


def make_shoot(folder, sources):
    """Writes the camera movie and the recorder file into folder (made once
    in sources, then copied)."""
    camera = os.path.join(sources, CAMERA)
    recorder = os.path.join(sources, RECORDER)
    os.makedirs(sources, exist_ok=True)
    with open(os.path.join(sources, ".lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if not os.path.exists(camera):
            _make_shoot(camera, recorder, sources)
    os.makedirs(folder, exist_ok=True)
    for path in (camera, recorder):
        shutil.copy(path, folder)
    return os.path.join(folder, CAMERA), os.path.join(folder, RECORDER)


def _make_shoot(camera, recorder, sources):
    sound = _sound_source(sources)
    ffmpeg("-i", sound, "-t", str(RECORDER_SECONDS), "-ar", "48000", "-c:a", "pcm_s24le", recorder)
    # The camera's microphone: low-passed, quieter, with noise.
    ffmpeg("-i", sound, "-f", "lavfi", "-i", "testsrc=size=320x180:rate=25",
           "-f", "lavfi", "-i", "anoisesrc=color=pink:amplitude=0.02:sample_rate=48000:seed=5",
           "-filter_complex",
           f"[0:a]atrim=start={CAMERA_START}:duration={CAMERA_SECONDS},asetpts=PTS-STARTPTS,"
           "aresample=48000,lowpass=f=3000,volume=0.4[c];"
           f"[2:a]atrim=duration={CAMERA_SECONDS}[n];"
           "[c][n]amix=inputs=2:duration=first:normalize=0[a]",
           "-map", "1:v", "-map", "[a]", "-t", str(CAMERA_SECONDS),
           "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
           "-c:a", "aac", "-b:a", "96k", camera + ".part.mp4")
    os.rename(camera + ".part.mp4", camera)


def _sound(path):
    raw = subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-i", path,
                          "-map", "0:a:0", "-ac", "1", "-ar", str(ANALYSIS_RATE), "-f", "s16le", "-"],
                         check=True, capture_output=True).stdout
    return numpy.frombuffer(raw, dtype="<i2").astype(numpy.float64)


def lag_seconds(reference, other):
    """How late the sound of `other` runs behind that of `reference`, in
    seconds (the peak of their cross-correlation, to the analysis sample)."""
    a = _sound(reference)
    b = _sound(other)
    size = 1 << int(numpy.ceil(numpy.log2(len(a) + len(b))))
    spectrum = numpy.fft.rfft(b, size) * numpy.conj(numpy.fft.rfft(a, size))
    correlation = numpy.fft.irfft(spectrum, size)
    peak = int(numpy.argmax(correlation))
    if peak > size // 2:
        peak -= size
    return peak / ANALYSIS_RATE
