#!/bin/sh
# Makes resources/fonts/komdrop-window.ttf, the font komdrop draws its own
# texts with on Linux: a subset of WenQuanYi Micro Hei (Debian package
# fonts-wqy-microhei, Apache-2.0) holding every character of the window's
# fixed texts (src/ui/Messages.h, src/ui/Messages.cpp, src/ui/WindowLayout.h),
# of every translation of the catalog the window speaks from (po/zh_CN.po)
# and printable ASCII, under a family name of its own so it never stands in
# for an installed font. Run it again after a text of the window or a
# translation changes; komdrop_font_test fails until then.
#
# Needs apt-get (to download the package, not install it), dpkg-deb, msgexec
# (Debian: gettext) and fontTools (Debian: python3-fonttools).
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/resources/fonts/komdrop-window.ttf"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"   # apt downloads as its own user

if ! /usr/bin/python3 -c 'import fontTools' 2>/dev/null; then
    echo "make_window_font.sh: fontTools is missing; install it: apt-get install python3-fonttools" >&2
    exit 1
fi

(cd "$work" && apt-get download fonts-wqy-microhei >/dev/null)
dpkg-deb -x "$work"/fonts-wqy-microhei_*.deb "$work/package"

/usr/bin/python3 - "$root" "$work/package/usr/share/fonts/truetype/wqy/wqy-microhei.ttc" "$out" <<'PY'
import re
import subprocess
import sys
from pathlib import Path

from fontTools import subset
from fontTools.ttLib import TTFont

root, source, out = Path(sys.argv[1]), sys.argv[2], sys.argv[3]
FAMILY = "komdrop WenQuanYi Micro Hei"

# Every character of every string literal of the window's texts.
characters = {chr(c) for c in range(0x20, 0x7F)}
for name in ("src/ui/Messages.h", "src/ui/Messages.cpp", "src/ui/WindowLayout.h"):
    text = (root / name).read_text(encoding="utf-8")
    for literal in re.findall(r'"((?:[^"\\\n]|\\.)*)"', text):
        characters.update(c for c in literal if ord(c) >= 0x80)

# Every character of every translation of the window's catalog, each
# followed by a NUL as msgexec gives them.
catalog = subprocess.run(["msgexec", "--input", str(root / "po" / "zh_CN.po"), "0"],
                         capture_output=True, check=True).stdout.decode("utf-8")
characters.update(c for c in catalog if ord(c) >= 0x80)

font = TTFont(source, fontNumber=0, recalcTimestamp=False)
options = subset.Options()
options.name_IDs = ["*"]
options.name_languages = ["*"]
options.notdef_outline = True
options.glyph_names = False
options.hinting = False
subsetter = subset.Subsetter(options)
subsetter.populate(unicodes=sorted(ord(c) for c in characters))
subsetter.subset(font)

missing = sorted(c for c in characters if ord(c) not in font.getBestCmap())
if missing:
    sys.exit(f"make_window_font.sh: the font has no glyph for {''.join(missing)!r}")

# A family name of its own; the modification is recorded in the font.
names = font["name"]
for record in list(names.names):
    if record.nameID in (1, 4, 16):
        record.string = FAMILY
    elif record.nameID in (3, 6):
        record.string = FAMILY.replace(" ", "")
    elif record.nameID == 5:
        record.string = str(record.toUnicode()) + "; subset for komdrop"
names.names = [r for r in names.names if r.nameID not in (17, 18, 21, 22)]
font["head"].modified = font["head"].created   # the same bytes on every run
font.save(out)
print(f"{out}: {len(font.getBestCmap())} characters")
PY
