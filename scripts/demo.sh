#!/usr/bin/env bash
# The demo: installs what is missing, builds dubext and dubhost (Release, in
# build-demo/), makes a small scene in out/demo/ (two camera movies with poor
# sound, the recorder file they were both cut from, and a decoy recording),
# approves the scene's folder and stores the strength 0.5 in settings of its
# own under out/demo/ (the user's settings are not touched), runs
# `dubext sync` on the whole selection and shows what it wrote.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)

bash scripts/setup.sh

build="$repo/build-demo"
cmake --preset demo >/dev/null
cmake --build --preset demo -j "${DEMO_JOBS:-$(nproc)}"
dubext="$build/src/ext/dubext"
dubhost="$build/src/host/dubhost"

demo="$repo/out/demo"
scene="$demo/scene"
rm -rf "$demo"
mkdir -p "$scene" "$demo/sources"
export XDG_CONFIG_HOME="$demo/config" XDG_CACHE_HOME="$demo/cache"

ff() { ffmpeg -hide_banner -loglevel error -nostdin -y "$@"; }

# The sound: real music from Debian's drascula-music package, or spoken text
# when the package cannot be fetched.
music="" decoy=""
if (cd "$demo/sources" && apt-get download drascula-music >/dev/null 2>&1); then
  dpkg -x "$demo"/sources/drascula-music_*.deb "$demo/sources/unpacked"
  tracks="$demo/sources/unpacked/usr/share/scummvm/drascula/audio"
  music="$tracks/track3.ogg"
  decoy="$tracks/track6.ogg"
  echo "Sound: music from the drascula-music package"
else
  text="Good morning. This is take one of the interview in the garden. The birds are loud today,
        so we record the sound separately with a small recorder on the table. Please count with me:
        one, two, three, four, five, six, seven, eight, nine, ten. Thank you, that was very good."
  espeak-ng -s 150 -w "$demo/sources/speech.wav" "$text"
  ff -stream_loop 4 -i "$demo/sources/speech.wav" -t 60 "$demo/sources/speech-long.wav"
  music="$demo/sources/speech-long.wav"
  espeak-ng -v en-us -s 120 -w "$demo/sources/decoy.wav" "A different day, a different place, other words entirely."
  ff -stream_loop 8 -i "$demo/sources/decoy.wav" -t 40 "$demo/sources/decoy-long.wav"
  decoy="$demo/sources/decoy-long.wav"
  echo "Sound: speech from espeak-ng (drascula-music could not be fetched)"
fi

# camera NAME START SECONDS: the music from START for SECONDS, as a camera's
# microphone would hear it (low-passed, quieter, with noise), under a picture.
camera() {
  ff -i "$music" -f lavfi -i "testsrc=size=640x360:rate=25" \
     -f lavfi -i "anoisesrc=color=pink:amplitude=0.02:sample_rate=48000:seed=5" \
     -filter_complex "[0:a]atrim=start=$2:duration=$3,asetpts=PTS-STARTPTS,aresample=48000,lowpass=f=3000,volume=0.4[c];[2:a]atrim=duration=$3[n];[c][n]amix=inputs=2:duration=first:normalize=0[a]" \
     -map 1:v -map "[a]" -t "$3" -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -b:a 96k \
     "$scene/$1"
}
# The recorder ran from the start of the music for 50 s; the cameras started
# 6 s and 25.2 s into it.
ff -i "$music" -t 50 -ar 48000 -c:a pcm_s24le "$scene/ZOOM0001.WAV"
ff -i "$decoy" -t 40 -ar 48000 -c:a pcm_s24le "$scene/ZOOM0002.WAV"
camera C0001.MP4 6.0 30
camera C0002.MP4 25.2 20

echo
echo "Scene in $scene:"
ls -l "$scene"
echo

"$dubhost" --strength 0.5
"$dubext" add-location "$scene"
echo

echo "dubext sync C0001.MP4 C0002.MP4 ZOOM0001.WAV ZOOM0002.WAV"
status=0
summary=$("$dubext" sync --target "$scene" -- "$scene/C0001.MP4" "$scene/C0002.MP4" \
          "$scene/ZOOM0001.WAV" "$scene/ZOOM0002.WAV") || status=$?
echo "$summary"
echo
echo "True offsets (the recorder started before the camera by):"
echo "  C0001.MP4: +6.000 s    found: $(grep -o 'C0001.MP4: .* at [^ ]* s' <<<"$summary" | sed 's/.* at //')"
echo "  C0002.MP4: +25.200 s   found: $(grep -o 'C0002.MP4: .* at [^ ]* s' <<<"$summary" | sed 's/.* at //')"
echo
echo "Output movies:"
for f in "$scene"/*_AUDIO_REPLACED_.MOV; do
  [ -e "$f" ] || continue
  echo "  $f"
  ffprobe -v error -show_entries stream=codec_type,codec_name,sample_rate -of compact=p=0:nk=1 "$f" \
    | awk -F'|' '{ printf "      %s: %s%s\n", $2, $1, ($3 != "" ? ", " $3 " Hz" : "") }'
done
exit "$status"
