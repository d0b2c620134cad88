#!/usr/bin/env bash
# Writes the benchmarks' 24-megapixel RGB picture (6000 x 4000): smooth gradients under a fine
# grid, neither trivial to compress nor noise. The format follows OUTPUT's name, with libvips'
# save options in brackets: make-picture.sh 'in.jpg[Q=92]'
set -euo pipefail
output=${1:?usage: make-picture.sh OUTPUT}
width=6000 height=4000
scratch=$(mktemp -d "${TMPDIR:-/tmp}/smudra-picture-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
vips xyz "$scratch/xy.v" $width $height
vips extract_band "$scratch/xy.v" "$scratch/x.v" 0
vips extract_band "$scratch/xy.v" "$scratch/y.v" 1
vips linear "$scratch/x.v" "$scratch/r.v" "$(echo "255 / $width" | bc -l)" 0
vips linear "$scratch/y.v" "$scratch/g.v" "$(echo "255 / $height" | bc -l)" 0
vips add "$scratch/x.v" "$scratch/y.v" "$scratch/s.v"
vips remainder_const "$scratch/s.v" "$scratch/m.v" 64
vips linear "$scratch/m.v" "$scratch/b.v" 4 0
vips bandjoin "$scratch/r.v $scratch/g.v $scratch/b.v" "$scratch/rgb.v"
vips cast "$scratch/rgb.v" "$scratch/rgb8.v" uchar
vips copy "$scratch/rgb8.v" "$output" --interpretation srgb
