#!/usr/bin/env python3
"""Generate a deterministic benchmark corpus shaped like a game's data folder.

The corpus is flat (no sub-folders) and holds four kinds of file:

  script_NNN.lua  60 script-like text files, 50 KB .. 2 MB, pseudo-code and
                  dialogue lines built from a word list (zlib: roughly 3-5x)
  tex_NNN.dds     40 texture-like binaries, 0.25 .. 4 MB: a header followed by
                  rows of smooth gradients and tiles with sparse noise
                  (zlib: roughly 2-3x)
  snd_NNN.ogg     20 sound-like files, 0.1 .. 3 MB of random bytes
                  (incompressible)
  cfg_NNNN.ini    1,000 small settings files, 0.1 .. 4 KB of key=value text

About 180 MB in all (MB = 10^6 bytes). With --big, one more file of 300 MB
(texture-like, compressible) is written in chunks so memory stays low.

The same seed gives the same bytes. Only the Python standard library is used;
bulk data comes from random.randbytes, bytes.translate and big-integer XOR so
that no per-byte Python loop is needed.

Usage: make_corpus.py --seed S --out DIR [--big]
"""

from __future__ import annotations

import argparse
import hashlib
import os
import random
import struct
import sys
import time

MB = 1_000_000
KB = 1_000

N_SCRIPTS = 60
N_TEXTURES = 40
N_SOUNDS = 20
N_CONFIGS = 1000
BIG_SIZE = 300 * MB
BIG_NAME = "tex_big_000.dds"
CHUNK = 4 * 1024 * 1024  # generation chunk for large texture-like data

WORDS = """
the a an and or not to of in on at by for with from into over under near far
you me we they he she it this that these those here there now then again soon
go come take give find keep open close bring leave return follow wait speak
sword shield armor potion scroll ring amulet gem gold silver coin key door gate
chest crate barrel torch lantern map letter book staff bow arrow spear axe
hammer dagger cloak boots gloves helmet belt quiver rope trap lever bridge
tower castle village forest river lake mountain cave dungeon temple shrine
ruins market tavern inn forge mill farm harbor ship wagon road path field
king queen prince princess knight guard soldier captain merchant smith
hunter farmer priest monk mage witch thief bandit pirate dragon troll goblin
orc wolf bear spider bat slime ghost skeleton zombie demon spirit elder child
quest reward mission task journey battle war peace honor glory fate destiny
power magic spell curse blessing light shadow fire ice storm wind earth water
stone iron steel wood cloth leather bone blood heart soul mind dream memory
old new great small dark bright ancient hidden lost broken sacred cursed
strong weak brave quick silent loud cold warm deep high long short true false
must will can shall may might should would could never always only still
enemy friend ally hero villain stranger traveler companion master student
""".split()

IDENTS = """
player npc target item slot count index value level hp mp exp damage speed
range timer state flag result target_id quest_id map_id skill buff debuff
pos_x pos_y pos_z angle radius cooldown duration chance amount price stack
owner party guild zone area spawn wave boss drop loot reward cost limit
""".split()

FUNCS = """
GetPlayer GetTarget SetState AddItem RemoveItem HasItem GiveExp SetFlag
GetFlag PlaySound PlayEffect ShowDialog CloseDialog MoveTo Teleport Spawn
Despawn StartQuest CompleteQuest FailQuest CheckLevel Random Clamp Lerp
ApplyBuff RemoveBuff CastSkill SetCooldown GetDistance Say Shout Whisper
OpenShop CloseShop SetTimer ClearTimer SendPacket LogEvent
""".split()

SPEAKERS = """
Elder Captain Merchant Smith Guard Priest Witch Stranger Knight Hunter
Innkeeper Sage Ranger Bard Queen King Child Pirate Monk Scholar
""".split()

SECTIONS = """
Graphics Sound Input Network Interface Gameplay Camera Chat Party Guild
Shop Inventory Skill Quest Map Effects Debug Window Font Language
""".split()


def sub_seed(seed: int, *parts: object) -> int:
    """A stable per-item seed, independent of PYTHONHASHSEED."""
    text = "/".join([str(seed)] + [str(p) for p in parts]).encode()
    return int.from_bytes(hashlib.sha256(text).digest()[:8], "little")


# --------------------------------------------------------------------------
# Script-like text
# --------------------------------------------------------------------------

def _sentence(rng: random.Random, lo: int, hi: int) -> str:
    words = rng.choices(WORDS, k=rng.randint(lo, hi))
    words[0] = words[0].capitalize()
    return " ".join(words) + rng.choice(".!?.")


def _script_line(rng: random.Random, depth: int) -> str:
    ind = "    " * depth
    r = rng.random()
    ident = rng.choice(IDENTS)
    func = rng.choice(FUNCS)
    num = rng.randint(0, 999)
    if r < 0.16:
        return f'{ind}local {ident} = {func}({rng.choice(IDENTS)}, {num})'
    if r < 0.28:
        return f'{ind}if {ident} > {num} then {func}({rng.choice(IDENTS)}) end'
    if r < 0.46:
        return f'{ind}{func}(npc, "{rng.choice(SPEAKERS)}", "{_sentence(rng, 4, 14)}")'
    if r < 0.56:
        return f'{ind}-- {_sentence(rng, 3, 10)}'
    if r < 0.66:
        return f'{ind}{ident} = {ident} + {func}({rng.choice(IDENTS)}) * {num}'
    if r < 0.74:
        return f'{ind}for i = 1, {num} do {func}({ident}, i) end'
    if r < 0.82:
        return f'{ind}{rng.choice(IDENTS)}.{ident} = "{rng.choice(WORDS)}_{num}"'
    if r < 0.90:
        return f'{ind}return {func}({ident}, {num}, "{rng.choice(WORDS)}")'
    return f'{ind}{func}({ident})'


def script_bytes(rng: random.Random, size: int) -> bytes:
    """Pseudo-code and dialogue, exactly `size` bytes."""
    # A pool of lines gives fast assembly; drawing from it at random keeps
    # repetition word-level rather than line-level within zlib's window.
    pool_n = 3000
    pool = []
    for _ in range(pool_n):
        pool.append(_script_line(rng, rng.randint(0, 3)))
    out = []
    total = 0
    fn = 0
    while total < size:
        name = f"{rng.choice(SPEAKERS)}_{rng.choice(IDENTS)}_{fn}"
        fn += 1
        head = f"\nfunction {name}({rng.choice(IDENTS)}, {rng.choice(IDENTS)})\n"
        body = "\n".join(rng.choices(pool, k=rng.randint(8, 60)))
        block = head + body + "\nend\n"
        out.append(block)
        total += len(block)
    data = "".join(out).encode()
    return data[:size]


# --------------------------------------------------------------------------
# Texture-like binaries
# --------------------------------------------------------------------------

def _noise_table(rng: random.Random, density: float, bits: int) -> bytes:
    """A translate table turning random bytes into sparse low-bit noise."""
    table = bytearray(256)
    mask = (1 << bits) - 1
    keep = int(round(density * 256))
    for i in range(keep):
        table[i] = rng.randint(1, 255) & mask or 1
    rng.shuffle(table)
    return bytes(table)


def _xor(a: bytes, b: bytes) -> bytes:
    n = len(a)
    return (int.from_bytes(a, "little") ^ int.from_bytes(b, "little")).to_bytes(n, "little")


def _gradient_row(rng: random.Random, width: int) -> bytes:
    """A smooth row: a few interleaved channel ramps, then tiled."""
    period = rng.choice([64, 128, 256, 512])
    chans = []
    for _ in range(4):
        start = rng.randint(0, 255)
        step = rng.choice([1, 1, 2, 3])
        ramp = bytes(((start + (i * step) // 2) & 0xFF) for i in range(period))
        chans.append(ramp)
    # Interleave four channels like RGBA pixels.
    px = bytearray(period * 4)
    for c in range(4):
        px[c::4] = chans[c]
    return (bytes(px) * (width // len(px) + 1))[:width]


def texture_stream(seed: int, size: int, header_tag: bytes = b"DDS "):
    """Yield chunks of texture-like data, `size` bytes in all."""
    rng = random.Random(seed)
    width = rng.choice([1024, 2048, 4096])
    height = max(1, (size - 128) // width)
    header = bytearray(128)
    header[0:4] = header_tag
    struct.pack_into("<7I", header, 4, 124, 0x1007, height, width // 4, width * height, 0, 1)
    header[84:88] = b"DXT5" if rng.random() < 0.5 else b"RGBA"
    yield bytes(header)
    remaining = size - 128
    density = rng.uniform(0.12, 0.22)
    table = _noise_table(rng, density, rng.choice([2, 3, 4]))
    row = _gradient_row(rng, width)
    rows_per_block = max(1, 65536 // width)
    while remaining > 0:
        n = min(remaining, CHUNK)
        parts = []
        produced = 0
        while produced < n:
            # A block of near-identical rows; now and then the base drifts or
            # a new tile starts (like mip levels or a texture atlas).
            if rng.random() < 0.25:
                row = _gradient_row(rng, width)
            elif rng.random() < 0.5:
                shift = rng.randint(1, 15)
                row = row[shift:] + row[:shift]
            base = row * rows_per_block
            noise = rng.randbytes(len(base)).translate(table)
            block = _xor(base, noise)
            parts.append(block)
            produced += len(block)
        chunk = b"".join(parts)[:n]
        yield chunk
        remaining -= len(chunk)


# --------------------------------------------------------------------------
# Sound-like and settings files
# --------------------------------------------------------------------------

def sound_bytes(rng: random.Random, size: int) -> bytes:
    head = b"OggS\x00\x02" + rng.randbytes(22)
    return (head + rng.randbytes(max(0, size - len(head))))[:size]


def config_bytes(rng: random.Random, size: int) -> bytes:
    lines = []
    total = 0
    while total < size:
        if rng.random() < 0.12 or not lines:
            line = f"[{rng.choice(SECTIONS)}]"
        else:
            key = f"{rng.choice(SECTIONS)}{rng.choice(IDENTS).title().replace('_', '')}"
            kind = rng.random()
            if kind < 0.4:
                val = str(rng.randint(0, 4096))
            elif kind < 0.6:
                val = rng.choice(["true", "false", "on", "off"])
            elif kind < 0.8:
                val = f"{rng.uniform(0, 100):.3f}"
            else:
                val = rng.choice(WORDS) + "_" + rng.choice(WORDS)
            line = f"{key}={val}"
        lines.append(line)
        total += len(line) + 2
    return ("\r\n".join(lines) + "\r\n").encode()[:size]


# --------------------------------------------------------------------------

def plan(seed: int, big: bool):
    """The list of (name, kind, size, item_seed), in a fixed order."""
    rng = random.Random(sub_seed(seed, "plan"))
    items = []
    for i in range(N_SCRIPTS):
        items.append((f"script_{i:03d}.lua", "script", rng.randint(50 * KB, 2 * MB)))
    for i in range(N_TEXTURES):
        items.append((f"tex_{i:03d}.dds", "texture", rng.randint(250 * KB, 4 * MB)))
    for i in range(N_SOUNDS):
        items.append((f"snd_{i:03d}.ogg", "sound", rng.randint(100 * KB, 3 * MB)))
    for i in range(N_CONFIGS):
        items.append((f"cfg_{i:04d}.ini", "config", rng.randint(100, 4 * KB)))
    if big:
        items.append((BIG_NAME, "texture", BIG_SIZE))
    return [(name, kind, size, sub_seed(seed, name)) for name, kind, size in items]


def write_item(out_dir: str, name: str, kind: str, size: int, seed: int) -> None:
    path = os.path.join(out_dir, name)
    with open(path, "wb") as f:
        if kind == "texture":
            for chunk in texture_stream(seed, size):
                f.write(chunk)
        else:
            rng = random.Random(seed)
            if kind == "script":
                f.write(script_bytes(rng, size))
            elif kind == "sound":
                f.write(sound_bytes(rng, size))
            else:
                f.write(config_bytes(rng, size))


def make_corpus(seed: int, out_dir: str, big: bool = False, verbose: bool = True) -> tuple[int, int]:
    """Write the corpus into out_dir; return (file count, total bytes)."""
    os.makedirs(out_dir, exist_ok=True)
    t0 = time.perf_counter()
    items = plan(seed, big)
    total = 0
    for name, kind, size, item_seed in items:
        write_item(out_dir, name, kind, size, item_seed)
        written = os.path.getsize(os.path.join(out_dir, name))
        if written != size:
            raise RuntimeError(f"{name}: wrote {written} bytes, planned {size}")
        total += written
    if verbose:
        print(f"corpus: {len(items)} files, {total / MB:.1f} MB in {out_dir} "
              f"(seed {seed}, {time.perf_counter() - t0:.1f} s)", file=sys.stderr)
    return len(items), total


def main() -> int:
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--seed", type=int, default=1, help="seed (default 1)")
    ap.add_argument("--out", required=True, help="folder to write the files into")
    ap.add_argument("--big", action="store_true", help="add one 300 MB texture-like file")
    ap.add_argument("--quiet", action="store_true", help="print nothing")
    args = ap.parse_args()
    make_corpus(args.seed, args.out, args.big, verbose=not args.quiet)
    return 0


if __name__ == "__main__":
    sys.exit(main())
