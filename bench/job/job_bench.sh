#!/usr/bin/env bash
# The whole job, timed: four 10-minute camera movies and two 30-minute recorder
# files through `dubext sync`, side by side in one run with what the ffmpeg
# command line takes to extract the same six sounds to 8 kHz WAV (two at a
# time, one per core) plus copying the bytes the job writes. Then the same job
# served from the fingerprint cache, side by side with the exports alone.
# Last, a cached rerun of the job on one 1.2 GB camera movie (720p at
# 15 Mbit/s, its sound cut from the first recording), side by side with a
# flushed cp of what it wrote.
#
#   bench/job/job_bench.sh BUILD_DIR [SCRATCH_DIR] [ROUNDS]
#
# BUILD_DIR holds a Release build with dubext and dubhost, and job_exports for
# the exports alone. SCRATCH_DIR (default /work/bench-scratch/job, about
# 4 GB) keeps the made media between runs; settings and cache live there
# too, never in the user's own folders.
# Each round runs every contender once, in turn; the figures are medians.
# Not part of the test run: it only prints what it measured.
set -euo pipefail

build=$(realpath "${1:?usage: job_bench.sh BUILD_DIR [SCRATCH_DIR] [ROUNDS]}")
scratch=$(realpath -m "${2:-/work/bench-scratch/job}")
rounds=${3:-3}
dubext="$build/src/ext/dubext"
dubhost="$build/src/host/dubhost"
for program in "$dubext" "$dubhost"; do
  [ -x "$program" ] || { echo "missing $program (build the dubext and dubhost targets)" >&2; exit 1; }
done

sources="$scratch/sources"
scene="$scratch/scene"
reference="$scratch/reference"
mkdir -p "$sources" "$scene" "$reference"
export XDG_CONFIG_HOME="$scratch/config" XDG_CACHE_HOME="$scratch/cache"
cache="$XDG_CACHE_HOME/ZP9Q2WX6HD.brindletools"

ff() { ffmpeg -hide_banner -loglevel error -nostdin -y "$@"; }

# --- the scene --------------------------------------------------------------

# Real music from two Debian packages, about 64 minutes of it, none repeated:
# the first recording plays the first half, the second one the rest.
if [ ! -d "$sources/unpacked" ]; then
  (cd "$sources" && apt-get download drascula-music hyperrogue-music >/dev/null)
  for deb in "$sources"/*.deb; do dpkg -x "$deb" "$sources/unpacked"; done
fi
mapfile -t tracks < <(
  {
    # track30 plays track1's music again: a movie cut from it matches both.
    ls -v "$sources"/unpacked/usr/share/scummvm/drascula/audio/*.ogg | grep -v '/track30\.ogg$'
    ls "$sources"/unpacked/usr/share/hyperrogue/music/*.ogg
  } | while read -r track; do
    # A few files of the second package are not Ogg at all.
    ffprobe -v error "$track" >/dev/null 2>&1 && echo "$track"
  done)

# recorder OUT FIRST_SECOND: 30 minutes of the tracks played one after
# another, from FIRST_SECOND on, as a 48 kHz 24-bit stereo WAV.
recorder() {
  [ -e "$scene/$1" ] && return
  local inputs=() chain="" i=0
  for track in "${tracks[@]}"; do
    inputs+=(-i "$track")
    chain+="[$i:a]aresample=48000,aformat=channel_layouts=stereo[t$i];"
    i=$((i + 1))
  done
  local joined=""
  for ((j = 0; j < i; j++)); do joined+="[t$j]"; done
  echo "making $1 ..."
  ff "${inputs[@]}" -filter_complex "${chain}${joined}concat=n=$i:v=0:a=1,atrim=start=$2:duration=1800[a]" \
     -map "[a]" -c:a pcm_s24le "$scene/partial.wav"
  mv "$scene/partial.wav" "$scene/$1"
}

# camera OUT RECORDING START: ten minutes of the recording from START seconds,
# as a camera's microphone hears it (low-passed, quieter, with noise), in AAC
# under a small H.264 picture.
camera() {
  [ -e "$scene/$1" ] && return
  echo "making $1 ..."
  ff -ss "$3" -t 600 -i "$scene/$2" -f lavfi -i "testsrc2=size=320x180:rate=25" \
     -f lavfi -i "anoisesrc=color=pink:amplitude=0.02:sample_rate=48000:seed=7" \
     -filter_complex "[0:a]lowpass=f=3000,volume=0.4[c];[2:a]atrim=duration=600[n];[c][n]amix=inputs=2:duration=first:normalize=0[a]" \
     -map 1:v -map "[a]" -t 600 -c:v libx264 -preset veryfast -pix_fmt yuv420p \
     -c:a aac -b:a 128k -ar 48000 "$scene/partial.mp4"
  mv "$scene/partial.mp4" "$scene/$1"
}

recorder ZOOM0001.WAV 0
recorder ZOOM0002.WAV 1800

# bigCamera OUT RECORDING START: 640 s of a 720p picture at a camera's bit
# rate (ten seconds encoded, then repeated by copying) with the camera's
# hearing of the recording from START seconds, as camera() makes it.
bigCamera() {
  [ -e "$scene/$1" ] && return
  echo "making $1 ..."
  ff -f lavfi -i "testsrc2=size=1280x720:rate=25:duration=10" -c:v libx264 -preset ultrafast -b:v 15M \
     -pix_fmt yuv420p "$scene/piece.mp4"
  ff -stream_loop 63 -i "$scene/piece.mp4" -c copy "$scene/picture.mp4"
  ff -ss "$3" -t 640 -i "$scene/$2" -i "$scene/picture.mp4" \
     -f lavfi -i "anoisesrc=color=pink:amplitude=0.02:sample_rate=48000:seed=7" \
     -filter_complex "[0:a]lowpass=f=3000,volume=0.4[c];[2:a]atrim=duration=640[n];[c][n]amix=inputs=2:duration=first:normalize=0[a]" \
     -map 1:v -map "[a]" -c:v copy -c:a aac -b:a 128k -ar 48000 "$scene/partial.mp4"
  rm -f "$scene/piece.mp4" "$scene/picture.mp4"
  mv "$scene/partial.mp4" "$scene/$1"
}
bigMovie=C0101.MP4 bigStart=95.000
bigCamera "$bigMovie" ZOOM0001.WAV "$bigStart"
bigOutput="$scene/${bigMovie%.*}_AUDIO_REPLACED_.MOV"
# Movie, its recording and where in the recording it starts (seconds).
movies=(C0001.MP4 C0002.MP4 C0003.MP4 C0004.MP4)
declare -A recordingOf=([C0001.MP4]=ZOOM0001.WAV [C0002.MP4]=ZOOM0001.WAV
                        [C0003.MP4]=ZOOM0002.WAV [C0004.MP4]=ZOOM0002.WAV)
declare -A startOf=([C0001.MP4]=95.000 [C0002.MP4]=1012.360 [C0003.MP4]=240.500 [C0004.MP4]=1187.040)
for movie in "${movies[@]}"; do camera "$movie" "${recordingOf[$movie]}" "${startOf[$movie]}"; done
selection=()
for movie in "${movies[@]}"; do selection+=("$scene/$movie"); done
selection+=("$scene/ZOOM0001.WAV" "$scene/ZOOM0002.WAV")
outputs=()
for movie in "${movies[@]}"; do outputs+=("$scene/${movie%.*}_AUDIO_REPLACED_.MOV"); done

# --- settings of its own ----------------------------------------------------

rm -rf "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"
"$dubhost" --strength 0.5
"$dubext" add-location "$scene" >/dev/null

# --- the contenders ---------------------------------------------------------

# Wall time, and the processor time (user + system) of every process the
# contender ran: the machine is shared, and the second figure says what the
# work itself costs whatever else runs.
now() { echo "$EPOCHREALTIME"; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.3f", b - a }'; }
# `times` runs in this shell (a command substitution would be a new process
# with no children of its own); its second line counts the waited-for children.
timesFile="$scratch/times.txt"
declare -A wall cpus
cpu_read() { awk 'END { split($1, u, /[ms]/); split($2, s, /[ms]/); printf "%.3f", u[1] * 60 + u[2] + s[1] * 60 + s[2] }' "$timesFile"; }
mark() { start=$(now); times >"$timesFile"; cpuStart=$(cpu_read); }
record() {
  local elapsed; elapsed=$(since "$start")
  times >"$timesFile"
  wall[$1]+="$elapsed "
  cpus[$1]+="$(awk -v a="$cpuStart" -v b="$(cpu_read)" 'BEGIN { printf "%.3f", b - a }') "
}
last() { local values=(${wall[$1]}) c=(${cpus[$1]}); echo "${values[-1]} s (cpu ${c[-1]})"; }
clearOutputs() { rm -f "${outputs[@]}"; }
clearCache() { rm -rf "$cache"; }

# The ffmpeg command line extracting the six sounds, two at a time.
extractWithFfmpeg() {
  rm -f "$reference"/*.wav
  printf '%s\0' "${selection[@]}" |
    xargs -0 -P 2 -I{} sh -c 'exec ffmpeg -hide_banner -loglevel error -nostdin -y -i "$1" -vn -ac 1 -ar 8000 -c:a pcm_s16le "$2/$(basename "$1").wav"' _ {} "$reference"
}

# cp of the bytes the job wrote, on the same disk; the export flushes its
# file to disk before renaming it, so the flushed copy is the fair one.
copyOutputs() {
  rm -f "$reference"/*.MOV
  cp "${outputs[@]}" "$reference/"
  [ "${1:-}" = flush ] && sync -d "$reference"/*.MOV
  return 0
}

# The same four exports with the ffmpeg command line (stream copy, the
# recorder's range, faststart, flushed), two at a time: the exports alone,
# with no analysis or matching in front of them.
remuxWithFfmpeg() {
  rm -f "$reference"/*.MOV
  for movie in "${movies[@]}"; do
    printf '%s\0%s\0%s\0%s\0' "$scene/$movie" "${startOf[$movie]}" "$scene/${recordingOf[$movie]}" \
      "$reference/${movie%.*}_AUDIO_REPLACED_.MOV"
  done | xargs -0 -n 4 -P 2 sh -c 'ffmpeg -hide_banner -loglevel error -nostdin -y -i "$1" -ss "$2" -i "$3" -map 0:v -map 1:a -c copy -shortest -movflags +faststart "$4" && sync -d "$4"' _
}

syncJob() { "$dubext" sync -- "${selection[@]}"; }

# The job's own exports alone, all four at once as the job runs them, with
# the offsets it found (bench/job/job_exports.cpp).
jobExports="$build/bench/job/job_exports"
exportsAlone() {
  rm -f "$reference"/*.MOV
  local arguments=()
  for movie in "${movies[@]}"; do
    frames=$(grep -F "$movie: " <<<"$summary" | sed -n 's/.* (\([-0-9]*\) frames).*/\1/p')
    arguments+=("$frames" "$scene/$movie" "$scene/${recordingOf[$movie]}" "$reference/${movie%.*}_AUDIO_REPLACED_.MOV")
  done
  "$jobExports" "${arguments[@]}"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
sum() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a + b }'; }

cacheState() { (cd "$cache" && find . -type f -printf '%p %s %T@ %i\n' | sort); }

echo
echo "scene in $scene:"
(cd "$scene" && ls -l "${movies[@]}" ZOOM0001.WAV ZOOM0002.WAV | awk '{ printf "  %-14s %6.1f MB\n", $9, $5 / 1e6 }')
echo "machine: $(nproc) cores; load before: $(cut -d' ' -f1-3 /proc/loadavg)"
cat "${selection[@]}" >/dev/null   # every contender reads from the page cache

summary=""
for ((round = 1; round <= rounds; round++)); do
  clearOutputs
  clearCache
  mark; extractWithFfmpeg; record ffmpeg
  mark; summary=$(syncJob); record cold
  mark; copyOutputs; record copy
  mark; copyOutputs flush; record flushed
  bytes=$(du -cb "${outputs[@]}" | tail -1 | cut -f1)
  before=$(cacheState)
  clearOutputs
  mark; cachedSummary=$(syncJob); record cached
  after=$(cacheState)
  [ "$before" = "$after" ] || { echo "the cached job touched the cache folder:"; diff <(echo "$before") <(echo "$after"); }
  [ "$cachedSummary" = "$summary" ] || echo "the cached job found something else:"$'\n'"$cachedSummary"
  mark; remuxWithFfmpeg; record remux
  if [ -x "$jobExports" ]; then
    mark; exportsAlone; record exports
  else
    wall[exports]+="nan " cpus[exports]+="nan "
  fi
  echo "round $round: ffmpeg extraction $(last ffmpeg), sync $(last cold), cp $(last copy)," \
       "cp+flush $(last flushed); cached sync $(last cached), ffmpeg remux $(last remux)," \
       "exports alone $(last exports); load $(cut -d' ' -f1 /proc/loadavg)"
done

# One big movie from the cache: its analysis was made by the first run.
rm -f "$bigOutput"
"$dubext" sync -- "$scene/$bigMovie" "$scene/ZOOM0001.WAV" >/dev/null
# Each contender starts with nothing left to write back from the one before.
for ((round = 1; round <= rounds; round++)); do
  rm -f "$bigOutput"
  sync
  mark; bigSummary=$("$dubext" sync -- "$scene/$bigMovie" "$scene/ZOOM0001.WAV"); record bigCached
  rm -f "$reference"/*.MOV
  sync
  mark; cp "$bigOutput" "$reference/" && sync -d "$reference/$(basename "$bigOutput")"; record bigFlushed
  echo "one big movie, round $round: cached sync $(last bigCached), cp+flush $(last bigFlushed)"
done
bigBytes=$(stat -c %s "$bigOutput")
rm -f "$bigOutput"

m() { printf '%s\n' $1 | median; }
ffmpegS=$(m "${wall[ffmpeg]}") copyS=$(m "${wall[copy]}") flushedS=$(m "${wall[flushed]}")
coldS=$(m "${wall[cold]}") cachedS=$(m "${wall[cached]}") remuxS=$(m "${wall[remux]}") exportsS=$(m "${wall[exports]}")
refS=$(sum "$ffmpegS" "$copyS") refFlushedS=$(sum "$ffmpegS" "$flushedS")

echo
echo "summary of the job:"
echo "$summary" | sed 's/^/  /'
echo
echo "offsets found (true ones from how the scene was cut; one frame is 24 ms):"
status=0
for movie in "${movies[@]}"; do
  line=$(grep -F "$movie: " <<<"$summary" || true)
  found=$(sed -n 's/.* at \([-+0-9.]*\) s .*/\1/p' <<<"$line")
  audio=$(sed -n 's/^[^:]*: \([^ ]*\) at .*/\1/p' <<<"$line")
  verdict=$(awk -v f="${found:-nan}" -v t="${startOf[$movie]}" 'BEGIN { d = f - t; if (d < 0) d = -d; print (f != "nan" && d <= 0.024) ? "right" : "WRONG" }')
  [ "$(basename "${audio:-none}")" = "${recordingOf[$movie]}" ] || verdict="WRONG recording ($audio)"
  [ "$verdict" = right ] || status=1
  printf '  %s: %s at %s s, true %s at +%s s: %s\n' "$movie" "$(basename "${audio:-none}")" "${found:-none}" \
    "${recordingOf[$movie]}" "${startOf[$movie]}" "$verdict"
done
bigFound=$(sed -n 's/.* at \([-+0-9.]*\) s .*/\1/p' <<<"$bigSummary")
bigVerdict=$(awk -v f="${bigFound:-nan}" -v t="$bigStart" 'BEGIN { d = f - t; if (d < 0) d = -d; print (f != "nan" && d <= 0.024) ? "right" : "WRONG" }')
[ "$bigVerdict" = right ] || status=1
printf '  %s: at %s s, true ZOOM0001.WAV at +%s s: %s\n' "$bigMovie" "${bigFound:-none}" "$bigStart" "$bigVerdict"

echo
printf 'medians of %d rounds; outputs %.1f MB; load after: %s\n' "$rounds" "$(awk -v b="$bytes" 'BEGIN { print b / 1e6 }')" \
  "$(cut -d' ' -f1-3 /proc/loadavg)"
printf '  %-52s %8s %8s\n' "" "wall s" "cpu s"
for name in cold ffmpeg copy flushed cached remux exports; do
  case $name in
    cold) title="dubext sync, nothing cached" ;;
    ffmpeg) title="ffmpeg extraction of the 6 sounds, 2 at a time" ;;
    copy) title="cp of the outputs" ;;
    flushed) title="cp of the outputs, flushed to disk" ;;
    cached) title="dubext sync, served from the cache" ;;
    remux) title="ffmpeg remux of the 4 outputs, 2 at a time, flushed" ;;
    exports) title="the job's 4 exports alone (job_exports)" ;;
  esac
  printf '  %-52s %8s %8s\n' "$title" "$(m "${wall[$name]}")" "$(m "${cpus[$name]}")"
done
echo "  wall time:"
echo "  job / (extraction + cp)             = $(ratio "$coldS" "$refS")"
echo "  job / (extraction + flushed cp)     = $(ratio "$coldS" "$refFlushedS")   (goal <= 1.2)"
echo "  cached job / flushed cp             = $(ratio "$cachedS" "$flushedS")   (goal <= 1.1)"
echo "  cached job / ffmpeg remux           = $(ratio "$cachedS" "$remuxS")"
echo "  cached job / the job's exports alone = $(ratio "$cachedS" "$exportsS")   (goal <= 1.05)"
c() { m "${cpus[$1]}"; }
bigS=$(m "${wall[bigCached]}") bigFlushedS=$(m "${wall[bigFlushed]}")
printf '  one %.0f MB movie from the cache: %s s, cp+flush of its output %s s\n' \
  "$(awk -v b="$bigBytes" 'BEGIN { print b / 1e6 }')" "$bigS" "$bigFlushedS"
echo "  cached job on the big movie / flushed cp = $(ratio "$bigS" "$bigFlushedS")   (goal <= 1.1)"
echo "  cores busy (processor time / wall time, of $(nproc)):"
echo "  job, nothing cached                 = $(ratio "$(c cold)" "$coldS")"
echo "  ffmpeg extraction                   = $(ratio "$(c ffmpeg)" "$ffmpegS")"
echo "  processor time:"
echo "  job / (extraction + flushed cp)     = $(ratio "$(c cold)" "$(sum "$(c ffmpeg)" "$(c flushed)")")"
echo "  cached job / flushed cp             = $(ratio "$(c cached)" "$(c flushed)")"
echo "  cached job / the job's exports alone = $(ratio "$(c cached)" "$(c exports)")"
rm -f "$reference"/*.wav "$reference"/*.MOV
exit "$status"
