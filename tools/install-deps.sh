#!/bin/sh
# Installs the Debian packages a make target needs, when they are missing.
# Usage: tools/install-deps.sh GROUP...   (groups: build test bench fuzz)
# As root it uses apt-get, otherwise sudo when available; without either it lists the
# missing packages and fails.
set -eu

packages_for() {
    case "$1" in
    build) echo "build-essential cmake ninja-build pkg-config libsdl2-dev libpng-dev" \
                "libjpeg62-turbo-dev zlib1g-dev libfreetype-dev libfontconfig-dev" \
                "fonts-ipafont-gothic" ;;
    test) echo "libgtest-dev libgmock-dev xvfb xauth xdotool x11-utils" ;;
    bench) echo "libbenchmark-dev libpixman-1-dev time bc" ;;
    fuzz) echo "clang libclang-rt-14-dev procps" ;;
    *) echo "unknown package group: $1" >&2; exit 2 ;;
    esac
}

missing=""
for group in "$@"; do
    for p in $(packages_for "$group"); do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
            missing="$missing $p"
        fi
    done
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
    apt_get="apt-get"
elif command -v sudo >/dev/null 2>&1; then
    apt_get="sudo apt-get"
else
    echo "These Debian packages are needed:$missing" >&2
    echo "Install them with: apt-get install$missing" >&2
    exit 1
fi

echo "Installing:$missing"
export DEBIAN_FRONTEND=noninteractive
# shellcheck disable=SC2086
if ! $apt_get install -y --no-install-recommends $missing; then
    $apt_get update
    # shellcheck disable=SC2086
    $apt_get install -y --no-install-recommends $missing
fi
