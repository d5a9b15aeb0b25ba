# The Debian and Ubuntu packages each command needs, and the one way they are installed. Sourced by
# the scripts in scripts/ (.ci/run runs scripts/test and scripts/portability).

# The two programs: a C++20 compiler, CMake and Ninja.
play_packages=(cmake ninja-build g++)
# The benchmarks: Google Benchmark.
bench_packages=("${play_packages[@]}" libbenchmark-dev less)  # less: the peer of the terminal benches
# The fuzz targets: clang with its fuzzer and sanitizer runtime (the distribution's default version), and
# libvterm, the terminal emulator the presenter's target reads the screen through.
fuzz_packages=("${play_packages[@]}" clang libclang-rt-dev pkg-config libvterm-dev)
# The Debian package: dpkg-shlibdeps (dpkg-dev, which needs file) for its dependencies, and lintian;
# the download for Windows beside it: mingw-w64's compiler (POSIX threads) and zip.
package_packages=("${play_packages[@]}" dpkg-dev file lintian g++-mingw-w64-x86-64-posix zip)
# The web page: emscripten (it brings node) and the console fonts its VGA is drawn with; its test
# adds the native picture tool and the two browsers it plays the page in.
web_packages=(cmake ninja-build emscripten console-data console-setup-linux)
web_test_packages=("${web_packages[@]}" g++ chromium firefox-esr)
# The test command builds all of the above and the tests: GoogleTest, libvterm (a real terminal
# emulator the tests read the screen through) and tmux (a test drives a real one).
test_packages=("${play_packages[@]}" pkg-config libgtest-dev libgmock-dev libvterm-dev tmux
               libbenchmark-dev clang clang-format libclang-rt-dev dpkg-dev file lintian "${web_test_packages[@]}")
# scripts/portability: clang with libc++ and GoogleTest's sources, Debian's cross compilers with
# qemu-user, and mmdebstrap with git for the fresh Debian 13 root.
portability_packages=("${play_packages[@]}" pkg-config libvterm-dev tmux clang libc++-dev libc++abi-dev
                      googletest g++-aarch64-linux-gnu g++-i686-linux-gnu g++-s390x-linux-gnu qemu-user
                      mmdebstrap git)

# The Windows build (scripts/windows, scripts/package): mingw-w64's C++ compiler in its POSIX-thread
# flavour, GoogleTest's sources to build for it, wine to run the tests and the programs, util-linux's
# script for the pseudo-terminal wine's console shows in, and zip for the download.
windows_packages=(cmake ninja-build g++-mingw-w64-x86-64-posix googletest wine wine64 bsdutils zip)

# The real-terminal matrix (scripts/terminals): a virtual X server, the six terminals, xdotool for
# the keys, ImageMagick for the screenshots, fonts with the box-drawing glyphs (the core fonts xterm
# and rxvt-unicode use by default, DejaVu for the others) and Mesa's software OpenGL for alacritty
# and kitty.
terminals_packages=("${play_packages[@]}" xvfb xterm rxvt-unicode alacritty kitty sakura konsole stterm screen tmux xdotool
                    bsdutils imagemagick xfonts-base fonts-dejavu-core libgl1-mesa-dri libglx-mesa0 libegl-mesa0)

# scripts/console: QEMU for the small Linux it boots, cpio for its initramfs (the kernel and
# busybox are unpacked from their packages, not installed), the programs' console font
# (console-data) and the one a Debian console has (console-setup-linux).
console_packages=("${play_packages[@]}" qemu-system-x86 cpio python3 console-data console-setup-linux)

# Answers --help when it is among the script's arguments, and ends the script: its opening comment
# (what it does, its options) and the packages it installs where they are missing. Called as
#   answer_help "$@" -- PACKAGE...
answer_help() {
    local asked=no
    while [ "$#" -gt 0 ] && [ "$1" != -- ]; do
        [ "$1" = --help ] && asked=yes
        shift
    done
    [ "$asked" = yes ] || return 0
    shift
    local script=${BASH_SOURCE[1]}
    sed -n '2,${/^#/!q;s/^# \{0,1\}//;p}' "$script"
    echo
    echo "Installs where missing (as root with apt-get, else through sudo):"
    printf '%s\n' "$@" | awk '!seen[$0]++' | paste -sd ' ' | fold -s -w 98 | sed 's/ *$//; s/^/  /'
    exit 0
}

# Installs whichever of the given packages is missing: as root with apt-get, else through sudo.
# Without either, names the packages and the command that installs them, and returns 1.
ensure_packages() {
    if ! command -v dpkg-query >/dev/null 2>&1 || ! command -v apt-get >/dev/null 2>&1; then
        return 0  # not a Debian system: the build says what is missing
    fi
    local missing=() package
    for package in "$@"; do
        # dpkg -s succeeds for a removed package whose configuration files are still there
        [ "$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null)" = "install ok installed" ] ||
            missing+=("$package")
    done
    [ "${#missing[@]}" -eq 0 ] && return 0

    local as_root=()
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null 2>&1; then
            echo "missing packages: ${missing[*]}" >&2
            echo "install them as root with: apt-get update && apt-get install ${missing[*]}" >&2
            return 1
        fi
        as_root=(sudo)
    fi
    echo "installing ${missing[*]}"
    local log
    log=$(mktemp)
    if ! { "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q &&
           "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
               apt-get install -y -q --no-install-recommends "${missing[@]}"; } >"$log" 2>&1; then
        cat "$log" >&2
        rm -f "$log"
        echo "could not install ${missing[*]}" >&2
        return 1
    fi
    rm -f "$log"
}
