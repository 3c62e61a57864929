#!/usr/bin/env bash
# kolu beside its peers on 16 stereo 48 kHz files of 5 minutes, made from the Debian music files (drascula-music):
#   measuring:    kolu measure -j 8            against ffmpeg -af ebur128=peak=true, one file per job, parallel -j 8
#   normalising:  kolu normalise -j 8 to -16 LUFS / -1 dBTP
#                 against ffmpeg's two-pass loudnorm (linear, as ffmpeg-normalize runs it), parallel -j 8,
#                 and bs1770gain --norm=-16 (gain only, no limiter), parallel -j 8
# Each round runs every job once, ours and the peers alternating, so that the shared machine's load falls on all;
# the table gives each job's median wall time over the rounds and checks every normalised file with libebur128.
#   KOLU_BENCH_ROUNDS  rounds (default 3)
# Needs only Debian's packages: ffmpeg, parallel, bs1770gain, libebur128 (through Python's ctypes), bc.
set -euo pipefail
cd "$(dirname "$0")/.."

rounds=${KOLU_BENCH_ROUNDS:-3}
jobs=8
kolu=$PWD/build/test/normaliser/cli/kolu
if [ ! -x "$kolu" ]; then
    cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOLU_WARNINGS_AS_ERRORS=ON >/dev/null
    cmake --build build/test -j 2 --target kolu
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/kolu-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config # kolu reads settings from here, never the user's
mkdir -p "$HOME" "$work/in" "$work/out"

echo "== making 16 files of 5 minutes" >&2
tracks=(/usr/share/scummvm/drascula/audio/track*.ogg)
for i in $(seq 0 15); do
    ffmpeg -nostdin -loglevel error -stream_loop -1 -i "${tracks[$((i % ${#tracks[@]}))]}" -t 300 -ar 48000 -ac 2 \
        -c:a pcm_s16le "$work/in/programme$((i + 1)).wav"
done
inputs=("$work"/in/*.wav)

# ffmpeg-normalize's two passes: measure, then normalise linearly with the measured values.
cat > "$work/loudnorm-two-pass.sh" <<'SCRIPT'
#!/usr/bin/env bash
set -euo pipefail
filter="loudnorm=I=-16:TP=-1:LRA=20"
json=$(ffmpeg -nostdin -hide_banner -nostats -i "$1" -af "$filter:print_format=json" -f null - 2>&1 | sed -n '/^{/,/^}/p')
value() { sed -n "s/.*\"$1\" : \"\\([^\"]*\\)\".*/\\1/p" <<<"$json"; }
ffmpeg -nostdin -hide_banner -loglevel error -y -i "$1" -af "$filter:measured_I=$(value input_i):measured_TP=$(value input_tp):measured_LRA=$(value input_lra):measured_thresh=$(value input_thresh):offset=$(value target_offset):linear=true" \
    -ar 48000 -c:a pcm_s16le "$2/$(basename "$1")"
SCRIPT
chmod +x "$work/loudnorm-two-pass.sh"

run_job() {
    case "$1" in
    kolu-measure) "$kolu" measure -j $jobs --json "${inputs[@]}" >/dev/null ;;
    ffmpeg-ebur128)
        parallel --will-cite -j $jobs \
            'ffmpeg -nostdin -hide_banner -nostats -i {} -af ebur128=peak=true -f null - 2>/dev/null' ::: "${inputs[@]}" ;;
    kolu-normalise)
        rm -rf "$work/out/kolu"
        "$kolu" normalise -j $jobs --target -16 --true-peak -1 -o "$work/out/kolu" "${inputs[@]}" >/dev/null ;;
    ffmpeg-loudnorm)
        rm -rf "$work/out/loudnorm" && mkdir -p "$work/out/loudnorm"
        parallel --will-cite -j $jobs "$work/loudnorm-two-pass.sh" {} "$work/out/loudnorm" ::: "${inputs[@]}" ;;
    bs1770gain)
        rm -rf "$work/out/bs1770gain" && mkdir -p "$work/out/bs1770gain"
        parallel --will-cite -j $jobs bs1770gain --quiet --norm=-16 -a --codec=pcm_s16le --suffix=wav \
            -o "$work/out/bs1770gain" {} '>/dev/null 2>&1' ::: "${inputs[@]}" ;;
    esac
}

times=$work/times.txt
: >"$times"
for round in $(seq 1 "$rounds"); do
    order=(kolu-measure ffmpeg-ebur128 kolu-normalise ffmpeg-loudnorm bs1770gain)
    [ $((round % 2)) -eq 0 ] && order=(ffmpeg-ebur128 kolu-measure bs1770gain ffmpeg-loudnorm kolu-normalise)
    for job in "${order[@]}"; do
        echo "== round $round: $job" >&2
        start=$(date +%s.%N)
        run_job "$job"
        end=$(date +%s.%N)
        echo "$job $(echo "$end - $start" | bc)" | tee -a "$times" >&2
    done
done

python3 - "$times" "$work/out" <<'PYTHON'
import ctypes, math, statistics, sys, wave, pathlib

times = {}
for line in open(sys.argv[1]):
    job, seconds = line.split()
    times.setdefault(job, []).append(float(seconds))
median = {job: statistics.median(values) for job, values in times.items()}

lib = ctypes.CDLL("libebur128.so.1")
lib.ebur128_init.restype = ctypes.c_void_p
lib.ebur128_init.argtypes = [ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
lib.ebur128_add_frames_short.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t]
lib.ebur128_loudness_global.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_double)]
lib.ebur128_true_peak.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.POINTER(ctypes.c_double)]
lib.ebur128_destroy.argtypes = [ctypes.POINTER(ctypes.c_void_p)]
MODE_I, MODE_TRUE_PEAK = (1 << 2) | 1, (1 << 5) | (1 << 4) | 1  # as ebur128.h defines them

def measure(path):
    with wave.open(str(path)) as w:
        channels, rate, width = w.getnchannels(), w.getframerate(), w.getsampwidth()
        data = w.readframes(w.getnframes())
    assert width == 2, f"{path}: {width * 8}-bit"
    state = ctypes.c_void_p(lib.ebur128_init(channels, rate, MODE_I | MODE_TRUE_PEAK))
    lib.ebur128_add_frames_short(state, data, len(data) // (2 * channels))
    loudness, peak = ctypes.c_double(), 0.0
    lib.ebur128_loudness_global(state, ctypes.byref(loudness))
    for c in range(channels):
        value = ctypes.c_double()
        lib.ebur128_true_peak(state, c, ctypes.byref(value))
        peak = max(peak, value.value)
    lib.ebur128_destroy(ctypes.byref(state))
    return loudness.value, 20 * math.log10(peak) if peak > 0 else float("-inf")

def outputs(tool):
    files = sorted(pathlib.Path(sys.argv[2], tool).glob("*.wav"))
    results = [measure(f) for f in files]
    if not results:
        return "no output"
    lufs = [r[0] for r in results]
    peaks = [r[1] for r in results]
    on_target = sum(abs(l + 16) <= 0.1 and p <= -1.0 for l, p in results)
    return (f"{len(files)} files, {min(lufs):.2f} to {max(lufs):.2f} LUFS, max {max(peaks):.3f} dBTP, "
            f"{on_target}/{len(files)} within 0.1 LU and under -1 dBTP")

rows = [
    ("measure", "kolu measure -j 8", "kolu-measure", "ffmpeg-ebur128", ""),
    ("measure", "ffmpeg ebur128=peak=true, parallel -j 8", "ffmpeg-ebur128", None, ""),
    ("normalise", "kolu normalise -j 8", "kolu-normalise", None, "kolu"),
    ("normalise", "ffmpeg two-pass loudnorm, parallel -j 8", "ffmpeg-loudnorm", None, "loudnorm"),
    ("normalise", "bs1770gain --norm=-16, parallel -j 8", "bs1770gain", None, "bs1770gain"),
]
fastest_peer = min(median["ffmpeg-loudnorm"], median["bs1770gain"])
rounds = len(times["kolu-measure"])
print(f"16 stereo 48 kHz files of 5 minutes (80 minutes of audio); median wall time of {rounds} rounds")
print()
print("| job | command | wall time (s) | kolu / peer | outputs by libebur128 |")
print("|---|---|---|---|---|")
for task, command, job, _, out in rows:
    ratio = ""
    if job == "kolu-measure":
        ratio = f"{median[job] / median['ffmpeg-ebur128']:.3f} of ffmpeg (target at most 0.2)"
    if job == "kolu-normalise":
        ratio = f"{median[job] / fastest_peer:.3f} of the fastest peer (target at most 0.333)"
    print(f"| {task} | {command} | {median[job]:.2f} | {ratio} | {outputs(out) if out else ''} |")
PYTHON
