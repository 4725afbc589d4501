#!/usr/bin/env bash
# Draws the program's icons with ImageMagick into win/korvane-utility.ico (the mixer drum with
# a drop of water above it) and win/korvane-help.ico (the drop with a question mark), each
# 16, 32, 48 and 256 pixels square. The .ico files are committed; run this again only to
# change the pictures.
set -euo pipefail
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
outline='#0a285a'
drop="path 'M 128,6 C 140,45 184,80 184,112 A 56,56 0 0 1 72,112 C 72,80 116,45 128,6 Z'"
big_drop="path 'M 128,4 C 150,60 220,110 220,160 A 92,92 0 0 1 36,160 C 36,110 106,60 128,4 Z'"
for s in 16 32 48 256; do
  convert -size 256x256 xc:none \
    -stroke "$outline" -strokewidth 8 -fill '#5a5a62' -draw "roundrectangle 15,133 240,235 46,46" \
    -stroke none -fill '#c87814' -draw "rectangle 113,141 143,227" \
    -stroke "$outline" -strokewidth 8 -fill '#1e78dc' -draw "$drop" \
    -resize "${s}x${s}" "$tmp/app$s.png"
  convert -size 256x256 xc:none \
    -stroke "$outline" -strokewidth 8 -fill '#1e78dc' -draw "$big_drop" \
    -stroke none -fill white -font DejaVu-Sans-Bold -pointsize 140 -gravity center \
    -annotate +0+30 '?' -resize "${s}x${s}" "$tmp/help$s.png"
done
convert "$tmp"/app{16,32,48,256}.png korvane-utility.ico
convert "$tmp"/help{16,32,48,256}.png korvane-help.ico
