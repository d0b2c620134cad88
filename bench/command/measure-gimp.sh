#!/usr/bin/env bash
# plug-in-smudra inside GIMP against a one-pass C plug-in (plug-in-vinvert) on the same
# 24-megapixel RGB layer, in one gimp-console session: each call, from the call to the merged
# result, is timed between two console messages, rounds alternating. Runs by hand, not in
# make test:
#     bench/command/measure-gimp.sh [BUILD_FOLDER] [ROUNDS]
# Needs gimp-console-2.10, the smudra-gimp target built, the vips command and python3.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
rounds=${2:-3}
plugin="$build/bin/smudra-gimp"
[[ -x "$plugin" ]] || { echo "measure-gimp: no $plugin; build the smudra-gimp target first" >&2; exit 2; }
command -v gimp-console-2.10 >/dev/null || { echo "measure-gimp: no gimp-console-2.10" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/smudra-gimp-XXXXXX")
trap 'rm -rf "$work"' EXIT
# A private GIMP profile, settings and cache; no babl cache to write (it costs seconds).
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
export GIMP2_DIRECTORY="$work/gimp-profile" BABL_INHIBIT_CACHE=1
mkdir -p -m 700 "$HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME/smudra" "$work/plug-ins/smudra-gimp"
# GIMP starts the program named like its folder; the link keeps the filter library beside it.
ln -s "$plugin" "$work/plug-ins/smudra-gimp/smudra-gimp"
printf '(plug-in-path "${gimp_dir}/plug-ins:${gimp_plug_in_dir}/plug-ins:%s")\n' "$work/plug-ins" >"$work/gimprc"

"$here/make-picture.sh" "$work/in.png"
quoted() { printf '"%s"' "$1"; }
# Shift held from the filter's start to its end, where Enter confirms: the filter applies its
# stored grid without a window and stores the grid it ends with.
printf 'key shift down\nwait 100\nkey Enter\n' >"$work/shift.session"
stored="$XDG_CACHE_HOME/smudra/Smudra.tmp"

gimp() {
  local arguments=(-i -n -d -f -g "$work/gimprc")
  for command in "$@"; do arguments+=(-b "$command"); done
  timeout 900 gimp-console-2.10 "${arguments[@]}" -b '(gimp-quit 0)' 2>&1 |
    while IFS= read -r line; do printf '%s %s\n' "$(date +%s.%N)" "$line"; done
}
# One batch command: what one command binds, the next would not see.
withLayer() {
  printf '(let* ((image (car (gimp-file-load RUN-NONINTERACTIVE %s %s))) (layer (car (gimp-image-get-active-drawable image)))) %s)' \
    "$(quoted "$work/in.png")" "$(quoted "$work/in.png")" "$1"
}
smudra="(plug-in-smudra RUN-NONINTERACTIVE image layer $(quoted "$work/shift.session") \"\")"

# A first run stores the resting grid of this layer's preview; the swirl is made in its shape.
gimp "$(withLayer "$smudra")" >"$work/rest.log"
[[ -s "$stored" ]] || { echo "measure-gimp: the plug-in stored no grid:" >&2; cat "$work/rest.log" >&2; exit 1; }
python3 "$here/make-meshes.py" "$stored" 6000 "$work/swirl.mesh" "$work/local.mesh" 600
cp "$work/swirl.mesh" "$stored"

# Messages go to the console, where each line gets its time as it arrives. The filter stores the
# grid it ends with, the same swirl, so every round applies the same mesh. An even number of
# inversions leaves only the swirls in the saved result, which shows that they happened.
calls='(gimp-message-set-handler 1)'
vinvert='(gimp-message "mark start vinvert") (plug-in-vinvert RUN-NONINTERACTIVE image layer) (gimp-message "mark end vinvert")'
for ((round = 1; round <= rounds; ++round)); do
  calls+=" $vinvert $vinvert (gimp-message \"mark start smudra\") $smudra (gimp-message \"mark end smudra\")"
done
calls+=" (file-png-save2 RUN-NONINTERACTIVE image layer $(quoted "$work/out.png") $(quoted "$work/out.png") 0 1 0 0 0 0 0 0 0)"
gimp "$(withLayer "$calls")" >"$work/timed.log"
if grep -q "execution error" "$work/timed.log" || [[ ! -s "$work/out.png" ]]; then
  echo "measure-gimp: the batch failed:" >&2
  cat "$work/timed.log" >&2
  exit 1
fi
changed=$(vips subtract "$work/in.png" "$work/out.png" "$work/difference.v" && vips abs "$work/difference.v" "$work/absolute.v" &&
  vips max "$work/absolute.v")
[[ "$changed" != 0* ]] || { echo "measure-gimp: the plug-in left the layer unchanged" >&2; exit 1; }

echo "layer: 6000 x 4000 RGB, a stored 0.9 rad swirl; $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs)"
# Pairs of start and end marks, in milliseconds, then the median of each call.
awk '/mark start/ { name = $NF; start = $1 }
     /mark end/ { printf "%s %.0f\n", name, ($1 - start) * 1000 }' "$work/timed.log" >"$work/times"
median() {
  local values
  mapfile -t values < <(awk -v name="$1" '$1 == name { print $2 }' "$work/times" | sort -n)
  local n=${#values[@]}
  if ((n % 2)); then echo "${values[n / 2]}"; else echo $(((values[n / 2 - 1] + values[n / 2]) / 2)); fi
}
for name in vinvert smudra; do
  echo "$name: $(awk -v name="$name" '$1 == name { printf "%s ms ", $2 }' "$work/times")(median $(median $name) ms)"
done
echo "smudra / vinvert: $(echo "$(median smudra) / $(median vinvert)" | bc -l | cut -c1-4)"
