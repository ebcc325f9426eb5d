#!/usr/bin/env bash
# Draws the wizard's pictures (ImageMagick). Each is drawn at four times its size and scaled
# down, which smooths the edges. The PNGs are kept in the tree; run this again only to change them.
set -euo pipefail
cd "$(dirname "$0")"
ACCENT='rgb(139,146,14)'
FONT=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf

# Green check mark (a thick tick), 16 and 24 pixels.
check() {
  convert -size 96x96 xc:none -fill none -stroke 'rgb(0,150,0)' -strokewidth 16 \
    -draw "stroke-linecap round stroke-linejoin round polyline 14,52 38,76 84,20" \
    -resize "$1x$1" "check$1.png"
}
# Yellow warning triangle with a black border and exclamation mark, 16 and 24 pixels.
warning() {
  convert -size 96x96 xc:none -fill 'rgb(255,204,0)' -stroke 'rgb(60,60,60)' -strokewidth 6 \
    -draw "stroke-linejoin round polygon 48,6 92,88 4,88" \
    -fill black -stroke none -draw "roundrectangle 42,30 54,64 4,4" -draw "circle 48,76 48,83" \
    -resize "$1x$1" "warning$1.png"
}
check 16; check 24; warning 16; warning 24

# The grid's further marks, 16 pixels: a red disc with a white cross (not readable, not updated),
# an orange square that carries the count of failed statements (drawn over it at run time), and
# a slate-blue check (already up to date).
convert -size 64x64 xc:none -fill 'rgb(210,30,30)' -draw "circle 32,32 32,3" \
  -stroke white -strokewidth 9 -draw "stroke-linecap round line 21,21 43,43" -draw "stroke-linecap round line 43,21 21,43" \
  -resize 16x16 fail16.png
convert -size 64x64 xc:none -fill 'rgb(235,110,0)' -draw "roundrectangle 2,2 61,61 12,12" -resize 16x16 errors16.png
convert -size 96x96 xc:none -fill none -stroke 'rgb(70,100,170)' -strokewidth 16 \
  -draw "stroke-linecap round stroke-linejoin round polyline 14,52 38,76 84,20" -resize 16x16 same16.png

# Product logo, 55 x 55: an accent-colour disc with a white T and a circular update arrow.
convert -size 220x220 xc:none -fill "$ACCENT" -draw "circle 110,110 110,4" \
  -fill none -stroke white -strokewidth 12 -draw "arc 40,40 180,180 200,500" \
  -fill white -stroke none -draw "polygon 150,38 186,58 148,80" \
  -draw "rectangle 70,70 150,92" -draw "rectangle 99,70 121,160" \
  -resize 55x55 logo.png

# Page 2 picture, 485 x 250: a package box under a download arrow, on a soft gradient, with the
# product name.
convert -size 1940x1000 gradient:'rgb(255,255,255)-rgb(232,236,208)' \
  -fill 'rgb(205,160,90)' -stroke 'rgb(120,85,40)' -strokewidth 10 \
  -draw "polygon 770,560 970,480 1170,560 970,640" \
  -fill 'rgb(180,135,70)' -draw "polygon 770,560 970,640 970,880 770,800" \
  -fill 'rgb(160,118,60)' -draw "polygon 1170,560 970,640 970,880 1170,800" \
  -fill "$ACCENT" -stroke none -draw "rectangle 920,110 1020,380" -draw "polygon 830,360 1110,360 970,500" \
  -resize 485x250 page2.png
convert page2.png -fill "$ACCENT" -font "$FONT" -pointsize 22 -gravity southwest -annotate +14+10 'TAVISTO Web-Update' page2.png

# The Windows program's icon, from the logo.
convert logo.png -define icon:auto-resize=48,32,16 logo.ico
