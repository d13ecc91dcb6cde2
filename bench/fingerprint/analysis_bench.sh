#!/usr/bin/env bash
# The analysis of one recording from a cold fingerprint cache (decode, 8 kHz
# sound, landmarks, cache file written), timed side by side with fpcalc
# (libchromaprint-tools) on the same file: `dubext fingerprint FILE` against
# `fpcalc -length 0 -raw FILE`, 10 minutes of real music as a 48 kHz 24-bit
# stereo WAV.
#
#   bench/fingerprint/analysis_bench.sh BUILD_DIR [OLD_BUILD_DIR] [ROUNDS]
#
# BUILD_DIR holds a Release or RelWithDebInfo build with dubext. OLD_BUILD_DIR,
# when given, holds the dubext of an earlier commit: it runs in the same
# rounds, and its cache file must equal the new one byte for byte. Scratch
# files (the recording, settings, cache) live in ${ANALYSIS_BENCH_SCRATCH:-
# /work/bench-scratch/analysis}. Each round runs every contender once, in turn;
# the figures are medians of wall time and of CPU time (user + system).
# Not part of the test run: it only prints what it measured.
set -euo pipefail

usage="usage: analysis_bench.sh BUILD_DIR [OLD_BUILD_DIR] [ROUNDS]"
build=$(realpath "${1:?$usage}")
old=${2:-}
[ -n "$old" ] && old=$(realpath "$old")
rounds=${3:-9}
scratch=$(realpath -m "${ANALYSIS_BENCH_SCRATCH:-/work/bench-scratch/analysis}")

command -v fpcalc >/dev/null || { echo "fpcalc missing: install libchromaprint-tools (scripts/setup.sh)" >&2; exit 1; }
declare -A program=([new]="$build/src/ext/dubext")
contenders=(new)
if [ -n "$old" ]; then
  program[old]="$old/src/ext/dubext"
  contenders+=(old)
fi
for name in "${contenders[@]}"; do
  [ -x "${program[$name]}" ] || { echo "missing ${program[$name]} (build the dubext target)" >&2; exit 1; }
done
contenders+=(fpcalc)

mkdir -p "$scratch"
export XDG_CONFIG_HOME="$scratch/config" XDG_CACHE_HOME="$scratch/cache"
cache="$XDG_CACHE_HOME/ZP9Q2WX6HD.brindletools"
recording="$scratch/recording.wav"

# --- the recording ----------------------------------------------------------

# Ten minutes of drascula-music's tracks played one after another; without the
# package, tones over pink noise.
if [ ! -e "$recording" ]; then
  ff() { ffmpeg -hide_banner -loglevel error -nostdin -y "$@"; }
  music=/usr/share/scummvm/drascula/audio
  if ls "$music"/track*.ogg >/dev/null 2>&1; then
    inputs=() chain="" joined="" i=0
    for track in $(ls -v "$music"/track*.ogg); do
      inputs+=(-i "$track")
      chain+="[$i:a]aresample=48000,aformat=channel_layouts=stereo[t$i];"
      joined+="[t$i]"
      i=$((i + 1))
    done
    ff "${inputs[@]}" -filter_complex "${chain}${joined}concat=n=$i:v=0:a=1,atrim=duration=600[a]" \
       -map "[a]" -c:a pcm_s24le "$scratch/partial.wav"
  else
    ff -f lavfi -i "sine=frequency=440:beep_factor=4:sample_rate=48000:duration=600" \
       -f lavfi -i "anoisesrc=color=pink:amplitude=0.1:sample_rate=48000:duration=600:seed=3" \
       -filter_complex "[0:a][1:a]amix=inputs=2,aformat=channel_layouts=stereo[a]" \
       -map "[a]" -c:a pcm_s24le "$scratch/partial.wav"
  fi
  mv "$scratch/partial.wav" "$recording"
fi

# --- the rounds -------------------------------------------------------------

# run NAME: one timed run; appends "wall cpu" to $scratch/NAME.times.
run() {
  local name=$1
  if [ "$name" = fpcalc ]; then
    # fpcalc 1.5.1 ends a whole-file run with a harmless "Error decoding audio
    # frame (End of file)" and status 3, after printing the fingerprint.
    /usr/bin/time -o "$scratch/time.out" -f "%e %U %S" fpcalc -length 0 -raw "$recording" >"$scratch/fpcalc.out" 2>/dev/null || true
    grep -q '^FINGERPRINT=' "$scratch/fpcalc.out" || { echo "fpcalc gave no fingerprint" >&2; exit 1; }
  else
    rm -rf "$cache"
    /usr/bin/time -o "$scratch/time.out" -f "%e %U %S" "${program[$name]}" fingerprint "$recording" >/dev/null
    cp "$cache"/*.BRDATA "$scratch/$name.BRDATA"
  fi
  tail -n 1 "$scratch/time.out" | awk '{ printf "%s %.3f\n", $1, $2 + $3 }' >>"$scratch/$name.times"
}

for name in "${contenders[@]}"; do rm -f "$scratch/$name.times"; done
# One unmeasured round brings the recording and the programs into memory.
for name in "${contenders[@]}"; do run "$name"; done
for name in "${contenders[@]}"; do rm -f "$scratch/$name.times"; done
for ((r = 1; r <= rounds; r++)); do
  for name in "${contenders[@]}"; do run "$name"; done
done

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
declare -A wall cpu
for name in "${contenders[@]}"; do
  wall[$name]=$(cut -d' ' -f1 "$scratch/$name.times" | median)
  cpu[$name]=$(cut -d' ' -f2 "$scratch/$name.times" | median)
done

echo "analysis of 10 minutes of 48 kHz 24-bit stereo, cold fingerprint cache, $rounds interleaved rounds, medians"
printf "%-8s %8s %8s %12s %12s\n" "" "wall s" "cpu s" "wall/fpcalc" "cpu/fpcalc"
for name in "${contenders[@]}"; do
  awk -v n="$name" -v w="${wall[$name]}" -v c="${cpu[$name]}" -v fw="${wall[fpcalc]}" -v fc="${cpu[fpcalc]}" \
    'BEGIN { printf "%-8s %8.3f %8.3f %12.2f %12.2f\n", n, w, c, w / fw, c / fc }'
done
if [ -n "$old" ]; then
  if cmp -s "$scratch/new.BRDATA" "$scratch/old.BRDATA"; then
    echo "cache files of old and new: identical ($(stat -c %s "$scratch/new.BRDATA") bytes)"
  else
    echo "cache files of old and new DIFFER" >&2
    exit 1
  fi
fi
