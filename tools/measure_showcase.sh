#!/bin/sh
# Process-level figures of the real program with the sample data, at 800 x 600 and at
# 1920 x 1080 (windowed): time from start to the screenshots (each written just before
# its frame is presented) of frame 1, the first frame presented, and frame 3, the first
# one the showcase draws (after it has listed and loaded its images), the mean frame time
# with the limiter off (the difference of two runs over one whole cycle), CPU share of
# one core and peak resident memory while playing 300 frames at 30 frames per second.
# Usage: tools/measure_showcase.sh [BUILD_DIR]   (headless on SDL's dummy driver)
set -eu

build=${1:-build}
exe=$(cd "$build" && pwd)/pakro
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export SDL_VIDEODRIVER=dummy
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

now() { date +%s.%N; }

# run LABEL ARGS...: runs the program in the settings folder; prints wall, user, system
# seconds and peak resident kilobytes.
run() {
    label=$1
    shift
    (cd "$work/settings" && /usr/bin/time -f "%e %U %S %M" -o "$work/$label.time" "$exe" "$@")
    cat "$work/$label.time"
}

for size in "800 600" "1920 1080"; do
    set -- $size
    width=$1
    height=$2
    rm -rf "$work/settings" "$work/shots"
    mkdir -p "$work/settings" "$work/shots"
    printf 'WIDTH %s\nHEIGHT %s\nFULLSCREEN 0\n' "$width" "$height" >"$work/settings/KESTOR.TXT"
    echo "== ${width} x ${height}"

    start=$(now)
    run first --frames 3 --screenshot-at 1,3 --screenshot-dir "$work/shots" --no-frame-limit >"$work/first.out"
    first=$(stat -c %.9Y "$work/shots/vv000000.bmp")
    third=$(stat -c %.9Y "$work/shots/vv000001.bmp")
    read -r wall _ _ rss <"$work/first.out"
    echo "start to frame 1: $(echo "($first - $start) * 1000" | bc -l | xargs printf '%.1f') ms," \
        "to frame 3: $(echo "($third - $start) * 1000" | bc -l | xargs printf '%.1f') ms;" \
        "three-frame run ${wall} s, peak ${rss} KB"

    frames=$((822 + 2))
    read -r short_wall _ _ _ <<EOF_SHORT
$(run short --frames 2 --no-frame-limit)
EOF_SHORT
    read -r long_wall long_user long_sys long_rss <<EOF_LONG
$(run long --frames $frames --no-frame-limit)
EOF_LONG
    echo "limiter off, one cycle: $(echo "($long_wall - $short_wall) * 1000 / 822" | bc -l | xargs printf '%.2f')" \
        "ms per frame (mean), CPU $(echo "$long_user + $long_sys" | bc -l) s, peak ${long_rss} KB"

    read -r paced_wall paced_user paced_sys paced_rss <<EOF_PACED
$(run paced --frames 300)
EOF_PACED
    echo "30 fps, 300 frames: ${paced_wall} s, CPU share" \
        "$(echo "100 * ($paced_user + $paced_sys) / $paced_wall" | bc -l | xargs printf '%.1f')% of one core," \
        "peak ${paced_rss} KB"
done
