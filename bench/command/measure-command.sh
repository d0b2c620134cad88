#!/usr/bin/env bash
# The whole `smudra` command against `vips copy` on the same 24-megapixel JPEG, side by side in
# one run: wall and user time and peak memory of each process (GNU time), rounds alternating so
# a slow minute of a shared machine hits both. Runs by hand, not in make test:
#     bench/command/measure-command.sh [BUILD_FOLDER] [ROUNDS]
# Needs the `vips` command (libvips-tools, in scripts/packages/bench.txt) and python3.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
rounds=${2:-3}
smudra="$build/bin/smudra"
[[ -x "$smudra" ]] || { echo "measure-command: no $smudra; build the smudra target first" >&2; exit 2; }
command -v vips >/dev/null || { echo "measure-command: no vips command (libvips-tools)" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/smudra-command-XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
mkdir -p -m 700 "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"

# The 6000 x 4000 picture at quality 92.
width=6000 height=4000
"$here/make-picture.sh" "$work/in.jpg[Q=92]"
decoded=$((width * height * 3))

# With Shift held from the filter's start to its end (where Enter confirms) the filter reads its
# stored grid and applies it without a window, and stores the grid it ends with. A first run
# stores the resting grid of this picture's preview; the swirl and the local edit are made in
# its shape and put in its place before each timed run.
printf 'key shift down\nwait 100\nkey Enter\n' >"$work/shift.session"
stored="$XDG_CACHE_HOME/smudra/Smudra.tmp"
meshes() {  # picture, picture width, swirl, local edit, patch side
  rm -f "$stored"
  "$smudra" "$1" -o "$work/rest.jpg" --session "$work/shift.session" --headless --quiet --fresh >/dev/null
  python3 "$here/make-meshes.py" "$stored" "$2" "$3" "$4" "$5"
}
meshes "$work/in.jpg" $width "$work/swirl.mesh" "$work/local.mesh" 600

# One line per process: wall seconds, user seconds, peak resident kilobytes.
measure() {
  local label=$1
  shift
  /usr/bin/time -f "%e %U %S %M" -o "$work/time" "$@" >/dev/null 2>"$work/err" ||
    { echo "measure-command: $label failed:" >&2; cat "$work/err" >&2; exit 1; }
  read -r wall user system peak <"$work/time"
  printf '%-24s wall %5.2f s  user %5.2f s  system %5.2f s  peak %4d MB (%.2f x the decoded picture)\n' \
    "$label" "$wall" "$user" "$system" $((peak / 1024)) "$(echo "$peak * 1024 / $decoded" | bc -l)"
}

echo "picture: 6000 x 4000 RGB JPEG at quality 92, decoded $((decoded / 1000000)) MB; $(nproc) cores"
echo "processor: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs)"
for ((round = 1; round <= rounds; ++round)); do
  echo "round $round"
  measure "vips copy, Q=92" vips copy "$work/in.jpg" "$work/vips.jpg[Q=92]"
  cp "$work/swirl.mesh" "$stored"
  measure "smudra, stored swirl" "$smudra" "$work/in.jpg" -o "$work/swirl.jpg" \
    --session "$work/shift.session" --headless --quiet --fresh
  cp "$work/local.mesh" "$stored"
  measure "smudra, local edit" "$smudra" "$work/in.jpg" -o "$work/local.jpg" \
    --session "$work/shift.session" --headless --quiet --fresh
done
# What a run costs before and around its pixels: the same commands on a 64 x 64 picture.
vips resize "$work/in.jpg" "$work/small.jpg[Q=92]" 0.010667
meshes "$work/small.jpg" 64 "$work/small.mesh" "$work/small-local.mesh" 8
cp "$work/small.mesh" "$stored"
echo "fixed costs (64 x 64 picture)"
measure "vips copy, small" vips copy "$work/small.jpg" "$work/small-vips.jpg[Q=92]"
measure "smudra, small, swirl" "$smudra" "$work/small.jpg" -o "$work/small-out.jpg" \
  --session "$work/shift.session" --headless --quiet --fresh
