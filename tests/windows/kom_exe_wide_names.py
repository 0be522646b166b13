#!/usr/bin/env python3
"""kom.exe (under Wine) on a folder of Chinese file names.

kom.exe packs the folder, lists, verifies and unpacks the archive, and gets
back the same names and bytes. With --host-kom, the build host's kom packs
the same folder too: both archives must be equal byte for byte except the
header's table time (bytes 64..67), the two list the same entries, and each
program unpacks the other's archive to the same files.

Exit status: 0 passed, 1 failed, 77 kom.exe passed but there was no host kom
to compare with.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

from wine_checks import check, failures, folder_contents, windows_path

FOLDER = "资源包"
MEMBERS = {
    "角色立绘.txt": "立绘 text, UTF-8 inside too\n".encode("utf-8"),
    "地图数据.bin": bytes((i * 7919 + (i >> 5)) % 251 for i in range(200_000)),
    "空文件.dat": b"",
    "mixed 名字 (1).dat": b"alpha beta gamma " * 300,
    "Ärger-ß.txt": b"Latin-1 range, not ANSI-safe everywhere",
    "\U00020000.txt": b"beyond the Basic Multilingual Plane",
}
# 25 June 2012 15:06:48, local time: both programs read the same zone.
MTIME = time.mktime((2012, 6, 25, 15, 6, 48, 0, 0, -1))


def run(command, cwd, env):
    result = subprocess.run(command, cwd=cwd, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=240)
    if result.returncode != 0:
        print("$", " ".join(command), "->", result.returncode, file=sys.stderr)
        sys.stderr.write(result.stderr.decode("utf-8", "replace"))
    return result


def make_folder(path):
    os.makedirs(path)
    for name, data in MEMBERS.items():
        member = os.path.join(path, name)
        with open(member, "wb") as f:
            f.write(data)
        os.utime(member, (MTIME, MTIME))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--kom-exe", required=True)
    parser.add_argument("--wine", required=True)
    parser.add_argument("--host-kom", default="")
    args = parser.parse_args()

    env = dict(os.environ)
    # Wine turns the command line into UTF-16 by the locale: it must be UTF-8.
    env["LC_ALL"] = "C.UTF-8"
    # One time zone for both programs: the system's. Windows would read an
    # IANA name in TZ its own way.
    env.pop("TZ", None)
    # The programs run from the scratch folders.
    wine = [args.wine, os.path.abspath(args.kom_exe)]
    host = [os.path.abspath(args.host_kom)] if args.host_kom else None

    scratch = tempfile.mkdtemp(prefix="kom-wide-")
    try:
        win = os.path.join(scratch, "win")
        make_folder(os.path.join(win, FOLDER))
        archive = os.path.join(win, FOLDER + ".Kom")

        # Pack by a relative name, from the folder that holds it.
        result = run(wine + ["pack", "--quiet", FOLDER], win, env)
        check(result.returncode == 0, "kom.exe packs the folder")
        check(os.path.isfile(archive), "kom.exe writes " + FOLDER + ".Kom beside the folder")
        check(sorted(os.listdir(win)) == sorted([FOLDER, FOLDER + ".Kom"]), "no temporary file is left")
        if failures:
            return 1

        # List by the absolute Windows path.
        listing = run(wine + ["list", "--json", windows_path(archive)], win, env)
        check(listing.returncode == 0, "kom.exe lists the archive")
        listed = listing.stdout.decode("utf-8", "replace")
        for name in MEMBERS:
            check('"name": "%s"' % name in listed, "the listing names " + name)

        result = run(wine + ["verify", FOLDER + ".Kom"], win, env)
        check(result.returncode == 0, "kom.exe verifies the archive")

        os.rename(os.path.join(win, FOLDER), os.path.join(win, "original"))
        result = run(wine + ["unpack", "--quiet", windows_path(archive)], win, env)
        check(result.returncode == 0, "kom.exe unpacks the archive")
        if check(os.path.isdir(os.path.join(win, FOLDER)), "kom.exe unpacks into " + FOLDER):
            check(folder_contents(os.path.join(win, FOLDER)) == MEMBERS, "kom.exe unpacks the same names and bytes")

        # extract: patterns match names without regard to letter case, and
        # --times gives the stored times; cat writes bytes unchanged.
        result = run(wine + ["extract", "-t", "-o", "picked", FOLDER + ".Kom", "*.TXT", "空文件.DAT"], win, env)
        check(result.returncode == 0, "kom.exe extracts by pattern")
        picked = os.path.join(win, "picked")
        if check(os.path.isdir(picked), "kom.exe extracts into the folder given"):
            wanted = {name: data for name, data in MEMBERS.items() if name.lower().endswith(".txt")}
            wanted["空文件.dat"] = b""
            check(folder_contents(picked) == wanted, "kom.exe extracts the entries chosen, in any letter case")
            check(all(int(os.stat(os.path.join(picked, name)).st_mtime) == int(MTIME) for name in wanted),
                  "kom.exe --times gives each file its stored time")
        result = run(wine + ["extract", FOLDER + ".Kom", "nothing*"], win, env)
        check(result.returncode == 1 and "nothing*: no entry matches this name or pattern" in result.stderr.decode("utf-8", "replace"),
              "kom.exe names a pattern that matches nothing")
        result = run(wine + ["cat", FOLDER + ".Kom", "地图数据.bin", "角色立绘.txt"], win, env)
        check(result.returncode == 0 and result.stdout == MEMBERS["地图数据.bin"] + MEMBERS["角色立绘.txt"],
              "kom.exe cat writes the entries' bytes unchanged, in order")

        # add, rename, diff and delete with Chinese names on the command line;
        # afterwards the archive holds the same entries as before.
        before = open(archive, "rb").read()
        with open(os.path.join(win, "补丁.txt"), "wb") as f:
            f.write("补丁内容".encode("utf-8"))
        result = run(wine + ["add", FOLDER + ".Kom", "补丁.txt"], win, env)
        check(result.returncode == 0, "kom.exe adds a file of a Chinese name")
        result = run(wine + ["rename", FOLDER + ".Kom", "补丁.txt", "新名字.txt"], win, env)
        check(result.returncode == 0, "kom.exe renames an entry to a Chinese name")
        result = run(wine + ["rename", FOLDER + ".Kom", "新名字.txt", "角色立绘.TXT"], win, env)
        check(result.returncode == 1 and "letter case" in result.stderr.decode("utf-8", "replace"),
              "kom.exe refuses a name equal to an entry's but for letter case")
        result = run(wine + ["diff", "--json", FOLDER + ".Kom", FOLDER], win, env)
        check(result.returncode == 1 and '{"change": "D", "name": "新名字.txt"}' in result.stdout.decode("utf-8"),
              "kom.exe diff names the new entry the folder lacks")
        shutil.copyfile(archive, os.path.join(win, "copy.Kom"))
        result = run(wine + ["delete", "-q", FOLDER + ".Kom", "新名字.txt"], win, env)
        check(result.returncode == 0, "kom.exe deletes an entry of a Chinese name")
        result = run(wine + ["diff", "copy.Kom", FOLDER + ".Kom"], win, env)
        check(result.returncode == 1 and result.stdout.decode("utf-8").splitlines() == ["D 新名字.txt", "0 modified, 0 added, 1 deleted"],
              "kom.exe diff of two archives names the deleted entry")
        after = open(archive, "rb").read()
        check(before[:64] + before[68:] == after[:64] + after[68:],
              "after add, rename and delete the archive is the one packed, apart from the table time")
        os.remove(os.path.join(win, "copy.Kom"))
        os.remove(os.path.join(win, "补丁.txt"))

        # unpack --times, then pack: the same archive apart from the table time.
        shutil.rmtree(os.path.join(win, FOLDER))
        shutil.copyfile(archive, os.path.join(win, "first.Kom"))
        result = run(wine + ["unpack", "--quiet", "--times", FOLDER + ".Kom"], win, env)
        check(result.returncode == 0, "kom.exe unpacks with --times")
        result = run(wine + ["pack", "--quiet", FOLDER], win, env)
        with open(os.path.join(win, "first.Kom"), "rb") as f:
            first = f.read()
        with open(archive, "rb") as f:
            again = f.read()
        check(result.returncode == 0 and first[:64] + first[68:] == again[:64] + again[68:],
              "kom.exe packs back the same archive after unpack --times")
        os.remove(os.path.join(win, "first.Kom"))
        shutil.rmtree(picked, ignore_errors=True)

        if host is None:
            print("no host kom given (--host-kom): archives not compared", file=sys.stderr)
            return 1 if failures else 77

        lin = os.path.join(scratch, "lin")
        make_folder(os.path.join(lin, FOLDER))
        result = run(host + ["pack", "--quiet", FOLDER], lin, env)
        check(result.returncode == 0, "the host kom packs the folder")
        if not check(os.path.isfile(os.path.join(lin, FOLDER + ".Kom")), "the host kom writes " + FOLDER + ".Kom"):
            return 1
        with open(archive, "rb") as f:
            windows_bytes = f.read()
        with open(os.path.join(lin, FOLDER + ".Kom"), "rb") as f:
            host_bytes = f.read()
        check(len(windows_bytes) == len(host_bytes), "both archives have the same length")
        check(windows_bytes[:64] == host_bytes[:64] and windows_bytes[68:] == host_bytes[68:],
              "both archives are equal apart from the table time")

        host_listing = run(host + ["list", "--json", FOLDER + ".Kom"], lin, env)
        entries = lambda text: text.replace("\r\n", "\n").split('"entries"', 1)[-1]
        check(entries(listed) == entries(host_listing.stdout.decode("utf-8", "replace")),
              "both programs list the same entries")

        # Each unpacks the other's archive.
        shutil.copyfile(archive, os.path.join(lin, "from-windows.Kom"))
        shutil.copyfile(os.path.join(lin, FOLDER + ".Kom"), os.path.join(win, "from-host.Kom"))
        result = run(host + ["unpack", "--quiet", "from-windows.Kom"], lin, env)
        check(result.returncode == 0 and os.path.isdir(os.path.join(lin, "from-windows")) and
              folder_contents(os.path.join(lin, "from-windows")) == MEMBERS, "the host kom unpacks kom.exe's archive")
        result = run(wine + ["unpack", "--quiet", "from-host.Kom"], win, env)
        check(result.returncode == 0 and os.path.isdir(os.path.join(win, "from-host")) and
              folder_contents(os.path.join(win, "from-host")) == MEMBERS, "kom.exe unpacks the host kom's archive")
        return 1 if failures else 0
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
