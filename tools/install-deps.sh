#!/bin/sh
# Installs the Debian packages a make target needs, when they are missing.
# Usage: tools/install-deps.sh GROUP...   (groups: build test bench fuzz windows)
# As root it uses apt-get, otherwise sudo when available; without either it lists the
# missing packages and fails.
set -eu

packages_for() {
    case "$1" in
    build) echo "build-essential cmake ninja-build pkg-config libsdl2-dev libpng-dev" \
                "libjpeg62-turbo-dev zlib1g-dev libfreetype-dev libfontconfig-dev libx11-dev" \
                "fonts-ipafont-gothic" ;;
    test) echo "libgtest-dev libgmock-dev xvfb xauth xdotool x11-utils x11-apps passwd" ;;
    bench) echo "libbenchmark-dev libpixman-1-dev libosmesa6-dev time bc" ;;
    fuzz) echo "clang libclang-rt-14-dev procps" ;;
    windows) echo "cmake ninja-build mingw-w64 wine wine64 libgl1-mesa-dri libglx-mesa0" \
                  "xvfb xauth locales fonts-ipafont-gothic" ;;
    *) echo "unknown package group: $1" >&2; exit 2 ;;
    esac
}

# The Wine runs need a Japanese locale (code page 932); it is generated when missing.
japanese_locale_missing() {
    case " $* " in *" windows "*) ;; *) return 1 ;; esac
    ! locale -a 2>/dev/null | grep -qi '^ja_JP\.utf-\?8$'
}

missing=""
for group in "$@"; do
    for p in $(packages_for "$group"); do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
            missing="$missing $p"
        fi
    done
done
if [ -z "$missing" ] && ! japanese_locale_missing "$@"; then
    exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
    as_root=""
elif command -v sudo >/dev/null 2>&1; then
    as_root="sudo"
else
    if [ -n "$missing" ]; then
        echo "These Debian packages are needed:$missing" >&2
        echo "Install them with: apt-get install$missing" >&2
    fi
    if japanese_locale_missing "$@"; then
        echo "Generate the ja_JP.UTF-8 locale with: localedef -i ja_JP -f UTF-8 ja_JP.UTF-8" >&2
    fi
    exit 1
fi

if [ -n "$missing" ]; then
    echo "Installing:$missing"
    export DEBIAN_FRONTEND=noninteractive
    # shellcheck disable=SC2086
    if ! $as_root apt-get install -y --no-install-recommends $missing; then
        $as_root apt-get update
        # shellcheck disable=SC2086
        $as_root apt-get install -y --no-install-recommends $missing
    fi
fi
if japanese_locale_missing "$@"; then
    echo "Generating the ja_JP.UTF-8 locale"
    $as_root localedef -i ja_JP -f UTF-8 ja_JP.UTF-8
fi
