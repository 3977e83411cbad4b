#!/bin/sh
# Writes the README's pictures, docs/images/NAME.png: a screenshot that each program's own
# automation options take in a window of the default 800 x 600, headless, converted from
# BMP to PNG by pakro-bmp2png. Run it after a build:  tools/readme_images.sh [BUILD]
# (default build).
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
out=docs/images
mkdir -p "$out"
work=$(mktemp -d)
holder=
trap 'if [ -n "$holder" ]; then kill "$holder" 2>/dev/null || true; fi; rm -rf "$work"' EXIT
printf 'WIDTH 800\nHEIGHT 600\n' > "$work/KESTOR.TXT"
mkdir -m 700 "$work/runtime"
export SDL_VIDEODRIVER=dummy XDG_RUNTIME_DIR="$work/runtime"

# shot NAME EXE FRAME [ARGUMENT...]: runs EXE from the work folder to FRAME and keeps the
# screenshot of FRAME as docs/images/NAME.png.
shot() {
    name=$1 exe=$2 frame=$3
    shift 3
    rm -rf "$work/shots"
    (cd "$work" && "$exe" --frames "$frame" --screenshot-at "$frame" --screenshot-dir "$work/shots" \
        --no-frame-limit "$@")
    "$build/tools/pakro-bmp2png" "$work/shots/vv000000.bmp" "$out/$name.png"
    echo "$out/$name.png"
}

examples=$(cd "$build" && pwd)/examples
shot showcase "$(cd "$build" && pwd)/pakro" 500
shot hello "$examples/hello/hello" 3
shot sprites "$examples/sprites/sprites" 60
shot pack_view "$examples/pack_view/pack_view" 3
# high_score keeps its best score beside its executable: a copy of its folder plays here.
cp -r "$examples/high_score" "$work/high_score"
rm -f "$work/high_score/high_score.txt"
shot high_score "$work/high_score/high_score" 240 --seed 1
shot launcher "$examples/launcher/launcher" 40 --press 10:Down

# shared_counter beside a second copy that holds two of the three units (its screenshot
# says when): it takes the third and waits for one more. The second copy is ended by its
# process id (and ends by itself after 30 seconds).
(cd "$work" && exec "$examples/shared_counter/shared_counter" --frames 900 --press 2:T,4:T --screenshot-at 6 \
    --screenshot-dir "$work/holder") &
holder=$!
tries=0
until [ -f "$work/holder/vv000000.bmp" ] || [ $tries -ge 100 ]; do
    sleep 0.1
    tries=$((tries + 1))
done
shot shared_counter "$examples/shared_counter/shared_counter" 10 --press 2:T,4:T
kill "$holder"
wait "$holder" || true
holder=
