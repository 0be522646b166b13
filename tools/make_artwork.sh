#!/usr/bin/env bash
# Draws the artwork used by the komdrop window and writes it to resources/.
#
#   banner.jpg   421x182  flower border and the drop hint text
#   idle.jpg      69x16   status picture "状态:空闲"
#   busy.jpg      69x16   status picture "状态:忙碌"
#   icon256.png  256x256  RGBA portrait (desktop icon)
#   icon128.png  128x128  RGBA portrait
#   icon48.png    48x48   RGBA portrait
#   komdrop.ico   16, 32, 48 and 256 px, 32 bpp: the icon of kom.exe and
#                 komdrop.exe (the 256 px image as PNG, the others as
#                 bitmaps), so that Explorer need not scale one
#   komdrop128.ico 128x128 32 bpp window icon (Windows)
#
# Needs ImageMagick 6 (convert) and a CJK font (Debian: fonts-wqy-zenhei).
# Everything is drawn from shapes below; the output is reproducible.
set -euo pipefail

export LC_ALL=C.UTF-8

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
OUT="$ROOT/resources"
mkdir -p "$OUT"

command -v convert >/dev/null || { echo "make_artwork: ImageMagick 'convert' not found" >&2; exit 1; }

# ---------------------------------------------------------------- fonts
FONT=/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc
if [[ ! -f $FONT ]]; then
    FONT="$(fc-list -f '%{file}\n' 2>/dev/null | grep -i 'zenhei' | head -n1 || true)"
fi
if [[ -z $FONT || ! -f $FONT ]]; then
    FONT="$(fc-list -f '%{file}\n' ':lang=zh-cn' 2>/dev/null | sort | head -n1 || true)"
fi
if [[ -z $FONT || ! -f $FONT ]]; then
    echo "make_artwork: no CJK font found (apt-get install fonts-wqy-zenhei)" >&2
    exit 1
fi

STRIP=(-strip -define 'png:exclude-chunks=date,time')
JPEG=(-strip -quality 90 -sampling-factor 1x1 -interlace none)

TMP="$(mktemp -d)"
trap 'rm -rf "$TMP"' EXIT

# ---------------------------------------------------------------- banner
# The flowers are placed along a vine across the top edge and down the
# left edge.  A small fixed-seed generator gives them some variety while
# keeping every run identical.  The lower-left corner (x<90, y>=150) is
# left white: the status picture is laid over it.
BANNER_DRAW="$(awk '
function rnd() { seed = (seed * 1103515245 + 12345) % 2147483648; return seed / 2147483648 }
function between(a, b) { return a + (b - a) * rnd() }
function leaf(x, y, ang, len) {
    printf "push graphic-context translate %.1f,%.1f rotate %.1f ", x, y, ang
    printf "fill #6DBE5A stroke #3F8A34 stroke-width 1 ellipse %.1f,0 %.1f,%.1f 0,360 ", len / 2, len / 2, len / 5
    printf "stroke #3F8A34 stroke-width 0.8 line 1,0 %.1f,0 pop graphic-context ", len - 2
}
function flower(x, y, r, kind,    n, i, a, px, py, pr, rot) {
    n = (kind % 2 == 0) ? 5 : 6
    rot = between(0, 360)
    pr = r * 0.52
    printf "stroke %s stroke-width 0.8 fill %s ", edge[kind], petal[kind]
    for (i = 0; i < n; i++) {
        a = (rot + i * 360 / n) * 3.14159265 / 180
        px = x + cos(a) * r * 0.58; py = y + sin(a) * r * 0.58
        printf "circle %.1f,%.1f %.1f,%.1f ", px, py, px + pr, py
    }
    printf "stroke none fill %s ", inner[kind]
    for (i = 0; i < n; i++) {
        a = (rot + i * 360 / n) * 3.14159265 / 180
        px = x + cos(a) * r * 0.45; py = y + sin(a) * r * 0.45
        printf "circle %.1f,%.1f %.1f,%.1f ", px, py, px + pr * 0.45, py
    }
    printf "stroke #C98A10 stroke-width 0.6 fill %s circle %.1f,%.1f %.1f,%.1f ", heart[kind], x, y, x + r * 0.28, y
    printf "stroke none fill #FFF6C8 circle %.1f,%.1f %.1f,%.1f ", x - r * 0.08, y - r * 0.08, x - r * 0.08 + r * 0.09, y - r * 0.08
}
function bud(x, y, kind, sx, sy) {
    printf "fill none stroke #4E9A3C stroke-width 1 line %.1f,%.1f %.1f,%.1f ", x, y, sx, sy
    printf "stroke %s stroke-width 0.7 fill %s ellipse %.1f,%.1f 3,4 0,360 ", edge[kind], petal[kind], x, y
}
BEGIN {
    seed = 20240611
    # petal, inner petal, edge, heart colours: pink, red, yellow, rose, coral
    petal[0] = "#F7A1C0"; inner[0] = "#FBD0E0"; edge[0] = "#D9648F"; heart[0] = "#FFD54F"
    petal[1] = "#E8423F"; inner[1] = "#F47C6E"; edge[1] = "#A82424"; heart[1] = "#FFE082"
    petal[2] = "#FFD93B"; inner[2] = "#FFF08A"; edge[2] = "#D9A400"; heart[2] = "#E68A00"
    petal[3] = "#F06292"; inner[3] = "#F8A5C2"; edge[3] = "#B83B6A"; heart[3] = "#FFEB3B"
    petal[4] = "#FF8A80"; inner[4] = "#FFC1B8"; edge[4] = "#D0504A"; heart[4] = "#FFD54F"

    # vines
    printf "fill none stroke #4E9A3C stroke-width 2 "
    printf "path \"M 14,16 C 60,4 90,28 140,14 S 220,4 270,16 S 350,28 421,12\" "
    printf "path \"M 16,14 C 4,50 28,70 14,100 S 20,124 28,134\" "
    # small tendrils
    printf "stroke-width 1.2 "
    printf "path \"M 110,20 q 6,10 14,6 q 4,-4 -2,-6\" "
    printf "path \"M 300,22 q 8,8 14,2 q 2,-6 -4,-4\" "
    printf "path \"M 20,78 q 12,4 12,14 q -2,4 -6,0\" "

    # leaves along the top vine
    for (x = 30; x < 421; x += between(20, 30)) {
        y = 14 + 6 * sin(x / 40)
        leaf(x, y, (rnd() < 0.5) ? between(15, 60) : between(-160, -120), between(11, 16))
    }
    # leaves along the left vine
    for (y = 30; y < 124; y += between(16, 24)) {
        x = 16 + 5 * sin(y / 25)
        leaf(x, y, (rnd() < 0.5) ? between(-30, 30) : between(150, 210), between(11, 15))
    }

    # buds between flowers
    for (i = 0; i < 9; i++) { x = between(40, 410); bud(x, between(24, 32), int(between(0, 5)), x - 3, 14 + 6 * sin(x / 40)) }
    for (i = 0; i < 4; i++) { y = between(40, 126); bud(between(28, 36), y, int(between(0, 5)), 16 + 5 * sin(y / 25), y - 4) }

    # flowers along the top edge
    k = 0
    for (x = 48; x < 410; x += between(34, 46)) {
        flower(x, between(10, 20), between(8, 12), k % 5)
        k += 1 + int(between(0, 2))
    }
    # flowers down the left edge
    for (y = 48; y < 126; y += between(26, 32)) {
        flower(between(10, 20), y, between(8, 11), k % 5)
        k += 1 + int(between(0, 2))
    }
    # a small flower where the left vine ends
    leaf(22, 116, 150, 12)
    flower(28, 130, 7, 2)
    # the corner flower, a little larger
    flower(16, 16, 15, 3)
}')"

# text centred in the area right of / below the flowers (x 44..421, y 40..150)
convert -size 421x182 xc:white \
    -draw "$BANNER_DRAW" \
    -font "$FONT" -pointsize 22 -fill '#2E8B3A' -stroke none -gravity center \
    -annotate +22-15 '请将欲解压的.Kom文件' \
    -annotate +22+19 '或欲打包的文件夹拖至此处' \
    -fill white -draw 'rectangle 0,148 95,181' \
    "${JPEG[@]}" "$OUT/banner.jpg"

# ---------------------------------------------------------------- status pictures
# Pango picks the font through fontconfig, which lets the "Sharp" face of
# WenQuanYi Zen Hei use its hand-tuned 12 px bitmaps.  Without Pango the
# text is drawn from the outlines instead.
have_pango=0
formats="$(convert -list format 2>/dev/null || true)"
if grep -q '^ *PANGO' <<<"$formats"; then
    have_pango=1
fi

status_picture() { # out word word-colour
    local out=$1 word=$2 colour=$3
    if (( have_pango )); then
        convert -background white \
            "pango:<span font=\"WenQuanYi Zen Hei Sharp 12px\"><span foreground=\"#0033CC\">状态:</span><span foreground=\"$colour\">$word</span></span>" \
            -trim +repage "$TMP/status.png"
    else
        convert -background white -font "$FONT" -pointsize 12 \
            -fill '#0033CC' label:'状态:' -fill "$colour" label:"$word" +append \
            -trim +repage "$TMP/status.png"
    fi
    convert "$TMP/status.png" -gravity center -background white -extent 69x16 \
        "${JPEG[@]}" "$out"
}
status_picture "$OUT/idle.jpg" '空闲' '#008A00'
status_picture "$OUT/busy.jpg" '忙碌' '#D00000'

# ---------------------------------------------------------------- portrait
# Drawn on a 512x512 transparent canvas, then scaled down.
HAIR='#5A3A7A' HAIR_DARK='#3C2456' HAIR_LIGHT='#8A66B0' LINE='#2A1838'
SKIN='#FFE6D6' SKIN_SHADE='#F4C7B4'
PORTRAIT=(
    # hair behind the head, falling to the shoulders
    -fill "$HAIR_DARK" -stroke "$LINE" -strokewidth 6
    -draw "path 'M 256,60 C 120,60 70,160 76,270 C 80,350 70,410 96,452 L 416,452 C 442,410 432,350 436,270 C 442,160 392,60 256,60 Z'"
    # shoulders and dress
    -fill '#3F5BA9' -draw "path 'M 60,512 C 70,450 130,420 200,408 L 312,408 C 382,420 442,450 452,512 Z'"
    # neck
    -fill "$SKIN_SHADE" -strokewidth 5 -draw "path 'M 220,330 L 220,420 C 240,436 272,436 292,420 L 292,330 Z'"
    # sailor collar and ribbon
    -fill white -strokewidth 5
    -draw "path 'M 196,406 L 256,472 L 316,406 L 360,420 L 300,500 L 256,470 L 212,500 L 152,420 Z'"
    -fill '#D83A4A' -draw "path 'M 256,462 L 216,440 L 222,490 Z'" -draw "path 'M 256,462 L 296,440 L 290,490 Z'"
    -draw "circle 256,462 256,474"
    # face
    -fill "$SKIN" -strokewidth 6
    -draw "ellipse 150,264 16,26 0,360" -draw "ellipse 362,264 16,26 0,360"
    -draw "path 'M 146,220 C 146,320 190,372 256,380 C 322,372 366,320 366,220 C 366,150 146,150 146,220 Z'"
    # fringe
    -fill "$HAIR" -strokewidth 6
    -draw "path 'M 128,262 C 108,150 170,78 256,78 C 342,78 404,150 384,262 Q 380,222 356,196 Q 362,226 346,250 Q 344,210 318,182 Q 318,216 296,242 Q 292,202 266,176 Q 264,214 240,240 Q 234,204 212,180 Q 210,218 186,246 Q 186,216 166,198 Q 166,232 146,258 Z'"
    # hair shine
    -fill none -stroke "$HAIR_LIGHT" -strokewidth 10
    -draw "path 'M 180,120 C 210,100 250,96 290,104'"
    -stroke "$LINE" -strokewidth 6
    # eyes: white, iris, pupil, highlights, lash line
    -fill white -strokewidth 4
    -draw "ellipse 210,284 24,30 0,360" -draw "ellipse 302,284 24,30 0,360"
    -fill '#3A8FD6' -stroke none
    -draw "ellipse 211,286 20,29 0,360" -draw "ellipse 301,286 20,29 0,360"
    -fill '#8FD0FF' -draw "ellipse 211,302 14,12 0,360" -draw "ellipse 301,302 14,12 0,360"
    -fill '#1C2A4A' -draw "ellipse 211,282 10,14 0,360" -draw "ellipse 301,282 10,14 0,360"
    -fill white -draw "circle 203,272 203,280" -draw "circle 293,272 293,280"
    -draw "circle 219,298 219,302" -draw "circle 309,298 309,302"
    -fill none -stroke "$LINE" -strokewidth 9
    -draw "path 'M 180,272 Q 206,238 242,262'" -draw "path 'M 270,262 Q 306,238 332,272'"
    # blush
    -stroke none -fill '#FF8FA0A0'
    -draw "ellipse 184,330 20,9 0,360" -draw "ellipse 328,330 20,9 0,360"
    # nose and mouth
    -fill none -stroke '#C98C7C' -strokewidth 4 -draw "line 256,316 252,324"
    -stroke '#9A4A4A' -strokewidth 4 -draw "path 'M 242,346 Q 256,356 270,346'"
    # a flower in the hair
    -stroke '#B83B6A' -strokewidth 3 -fill '#F06292'
    -draw "circle 372,120 372,138" -draw "circle 398,136 398,154" -draw "circle 390,166 390,184"
    -draw "circle 356,166 356,184" -draw "circle 348,136 348,154"
    -stroke '#C98A10' -fill '#FFE066' -draw "circle 373,147 373,160"
)
convert -size 512x512 xc:none "${PORTRAIT[@]}" "$TMP/portrait.png"

convert "$TMP/portrait.png" -filter Lanczos -resize 256x256 "${STRIP[@]}" "PNG32:$OUT/icon256.png"
convert "$TMP/portrait.png" -filter Lanczos -resize 128x128 "${STRIP[@]}" "PNG32:$OUT/icon128.png"
convert "$TMP/portrait.png" -filter Lanczos -resize 48x48 "${STRIP[@]}" "PNG32:$OUT/icon48.png"
for size in 16 32; do
    convert "$OUT/icon256.png" -filter Lanczos -resize ${size}x${size} "${STRIP[@]}" "PNG32:$TMP/icon$size.png"
done
convert "$TMP/icon16.png" "$TMP/icon32.png" "$OUT/icon48.png" "$OUT/icon256.png" \
    -strip -type TrueColorAlpha -depth 8 "ICO:$OUT/komdrop.ico"
convert "$OUT/icon128.png" -strip -type TrueColorAlpha -depth 8 "ICO:$OUT/komdrop128.ico"

echo "make_artwork: wrote banner.jpg idle.jpg busy.jpg icon256.png icon128.png icon48.png komdrop.ico komdrop128.ico to $OUT"
