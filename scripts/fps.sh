#!/usr/bin/env bash
# Frames per second of the real loop on X11 (Xvfb) and on Wayland (a headless
# sway), and, once scripts/windows.sh has built it, of the Windows build
# under Wine on the same Xvfb, in one run, and their ratios; and for each the
# time from the program's start to its first frame. Sway refuses to run as root, so as root
# the Wayland side runs as the user "nobody", from copies of the program and
# its files in a folder of this script's own, which that user can reach
# wherever the checkout is. Takes the seconds to measure each (default 3);
# builds the bench preset first.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-3}"
bash scripts/install-deps.sh
source scripts/lib/apt.sh
ensure_packages libbenchmark-dev xvfb sway
cmake --workflow --preset bench >/dev/null

work=$(mktemp -d /tmp/event-loop-fps.XXXXXX)
chmod 755 "$work"
pids=()
trap 'kill "${pids[@]}" 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir "$work/app"
cp build/bench/bench/display-fps assets/fenwix.jpg assets/high.wav "$work/app/"
chmod -R a+rX "$work/app"
program=("$work/app/display-fps" "$seconds" "$work/app")
as=()
if [[ $(id -u) -eq 0 ]]; then
    as=(setpriv --reuid=65534 --regid=65534 --clear-groups --pdeathsig KILL)
fi

# X11: Xvfb picks a free display and writes its number to us.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [[ -s "$work/display" ]] && break; sleep 0.1; done
if [[ ! -s "$work/display" ]]; then
    echo "Xvfb did not start" >&2
    exit 1
fi
x11=$(env -u WAYLAND_DISPLAY DISPLAY=":$(head -1 "$work/display")" SDL_AUDIODRIVER=dummy \
      SDL_VIDEODRIVER=x11 "${program[@]}")

# Wine: the Windows build on the same X server, in a fresh prefix.
windows="$PWD/build/windows/bench/display-fps.exe"
wine=""
if [[ -f "$windows" ]]; then
    export WINEPREFIX="$work/wine"
    # Wine makes a folder for its server in TMPDIR: in ours, it goes with it.
    mkdir "$work/tmp"
    export TMPDIR="$work/tmp"
    wineRun="$PWD/scripts/cross/wine-run.sh"
    "$wineRun" wineboot -i >/dev/null 2>&1
    wineserver -w
    wine=$(cd "$work/app" && env -u WAYLAND_DISPLAY DISPLAY=":$(head -1 "$work/display")" \
           SDL_AUDIODRIVER=dummy "$wineRun" "$windows" "$seconds" . | tr -d '\r')
    wineserver -w
    wine="wine/${wine}"
fi

# Wayland: sway with a private runtime folder of its user's own, started as
# the end-to-end tests start it.
mkdir -m 700 "$work/run" "$work/home"
if [[ ${#as[@]} -gt 0 ]]; then chown 65534:65534 "$work/run" "$work/home"; fi
cp scripts/lib/headless-sway.sh "$work/app/"
chmod 755 "$work/app/headless-sway.sh"
"${as[@]}" sh "$work/app/headless-sway.sh" "$work/run" "$work/home" 1024x768 floating \
    >"$work/sway.log" 2>&1 &
pids+=($!)
socket=""
for _ in $(seq 100); do
    socket=$(cd "$work/run" && ls wayland-? 2>/dev/null | head -1 || true)
    [[ -n "$socket" ]] && break
    sleep 0.1
done
if [[ -z "$socket" ]]; then
    cat "$work/sway.log" >&2
    echo "sway did not start" >&2
    exit 1
fi
wayland=$(env -u DISPLAY HOME="$work/home" XDG_RUNTIME_DIR="$work/run" WAYLAND_DISPLAY="$socket" \
          SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=wayland "${as[@]}" "${program[@]}")

# Each program printed its driver, its frames per second and the
# milliseconds from its start to its first frame.
echo "frames per second of the loop, at (0, 0), ${seconds} s each, and the first frame:"
for run in "$x11" "$wayland" ${wine:+"$wine"}; do
    read -r driver fps first <<<"$run"
    printf '  %-12s %6s fps   first frame after %s ms\n' "$driver" "$fps" "$first"
done
ratio() {
    awk -v a="$(cut -d' ' -f2 <<<"$1")" -v b="$(cut -d' ' -f2 <<<"$2")" 'BEGIN { printf "%.2f", a / b }'
}
echo "  x11 / wayland: $(ratio "$x11" "$wayland")"
if [[ -n "$wine" ]]; then echo "  x11 / wine: $(ratio "$x11" "$wine")"; fi
