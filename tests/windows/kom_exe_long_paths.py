#!/usr/bin/env python3
"""kom.exe (under Wine) through a folder path of more than 300 characters.

Windows takes paths past 260 characters only in their extended form
("\\\\?\\Z:\\..."), whatever the system's long-path setting. kom.exe packs,
verifies, lists, updates, edits (add, rename, delete), compares (diff) and
unpacks through such a folder, named by its absolute
path and by a long relative path, from a working folder that holds files of
its own: those must never be taken for members of the packed folder. Entry
names that Windows cannot hold (which the extended form would let through)
are refused by name, and messages show the paths as they were given.

Exit status: 0 passed, 1 failed.
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "faults"))
import kom_process  # noqa: E402
from wine_checks import check, failures, folder_contents, windows_path  # noqa: E402

# Three levels of 100 characters each put the packed folder well past 300.
LEVELS = ["层%d-" % i + "deep folder name " * 5 + "x" * (100 - 3 - 85) for i in range(1, 4)]
FOLDER = "资源包-long"
MEMBERS = {
    "角色立绘.txt": "立绘 text, UTF-8 inside too\n".encode("utf-8"),
    "地图数据.bin": bytes((i * 7919 + (i >> 5)) % 251 for i in range(300_000)),
    "空文件.dat": b"",
    "a name of some length, to make the member's own path longer still.dat": b"alpha beta gamma " * 300,
}
# Names the extended form would create although Windows' shell cannot handle them.
REFUSED = ["CON", "nul.txt", "Com1.dat", "trailing.", "trailing "]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--kom-exe", required=True)
    parser.add_argument("--wine", required=True)
    args = parser.parse_args()

    env = dict(os.environ)
    env["LC_ALL"] = "C.UTF-8"
    wine = [args.wine, os.path.abspath(args.kom_exe)]

    scratch = tempfile.mkdtemp(prefix="kom-long-")

    def run(*arguments):
        # Every run starts in the scratch folder, which holds a file and the
        # first level of its own.
        result = subprocess.run(wine + list(arguments), cwd=scratch, env=env, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, timeout=240)
        result.err = result.stderr.decode("utf-8", "replace")
        result.out = result.stdout.decode("utf-8", "replace")
        if result.returncode != 0:
            print("$ kom.exe", " ".join(arguments), "->", result.returncode, file=sys.stderr)
            sys.stderr.write(result.err)
        return result

    try:
        kom_process.write(os.path.join(scratch, "decoy in the working folder.txt"), b"not a member")
        deep = os.path.join(scratch, *LEVELS)
        os.makedirs(os.path.join(deep, FOLDER, "a sub-folder, never stored"))
        for name, data in MEMBERS.items():
            kom_process.write(os.path.join(deep, FOLDER, name), data)
        folder = os.path.join(deep, FOLDER)
        archive = folder + ".Kom"
        relative_folder = os.path.relpath(folder, scratch).replace("/", "\\")
        check(len(windows_path(folder)) > 300, "the folder's path is longer than 300 characters")
        check(len(relative_folder) >= 248, "the relative path is long too")

        # Pack by the absolute path.
        result = run("pack", "--quiet", windows_path(folder))
        check(result.returncode == 0, "kom.exe packs the folder by its absolute path")
        if not check(os.path.isfile(archive), "the archive is written beside the folder"):
            return 1
        check(sorted(os.listdir(deep)) == sorted([FOLDER, FOLDER + ".Kom"]), "no temporary file is left")

        # It holds the folder's members, and nothing of the working folder.
        listing = run("list", "--json", windows_path(archive))
        check(listing.returncode == 0, "kom.exe lists the archive by its absolute path")
        names = [entry["name"] for entry in json.loads(listing.out)["entries"]] if listing.returncode == 0 else []
        check(sorted(names) == sorted(MEMBERS), "the archive holds the folder's files and nothing of the working "
              "folder: %r" % names)

        result = run("verify", windows_path(archive))
        check(result.returncode == 0 and ": OK, %d entries" % len(MEMBERS) in result.out,
              "kom.exe verifies the archive by its absolute path")

        # Pack again by a long relative path: the archive is replaced.
        first = kom_process.read(archive)
        result = run("pack", "--quiet", relative_folder)
        check(result.returncode == 0, "kom.exe packs the folder by its long relative path")
        second = kom_process.read(archive)
        check(len(first) == len(second) and first[:64] == second[:64] and first[68:] == second[68:],
              "both packs give the same archive apart from the table time")
        check(sorted(os.listdir(deep)) == sorted([FOLDER, FOLDER + ".Kom"]), "no temporary file is left")

        # Update through the same folder: nothing changed leaves the archive
        # untouched; a changed file and a new one are written back; undoing
        # them gives the folder's archive again.
        result = run("update", "-v", windows_path(archive), windows_path(folder))
        check(result.returncode == 0 and kom_process.read(archive) == second,
              "kom.exe update with nothing changed leaves the archive byte for byte")
        changed = sorted(MEMBERS)[0]
        original = MEMBERS[changed]
        kom_process.write(os.path.join(folder, changed), bytes(b ^ 0x55 for b in original))
        kom_process.write(os.path.join(folder, "new.txt"), b"added by update")
        result = run("update", "-v", relative_folder + ".Kom", relative_folder)
        check(result.returncode == 0 and "replaced" in result.out and "added" in result.out,
              "kom.exe update writes back a changed and a new file by long relative paths: %r" % result.out)
        check(run("verify", windows_path(archive)).returncode == 0, "the updated archive verifies")
        check(sorted(os.listdir(deep)) == sorted([FOLDER, FOLDER + ".Kom"]), "no temporary file is left")
        kom_process.write(os.path.join(folder, changed), original)
        os.remove(os.path.join(folder, "new.txt"))
        result = run("update", "--quiet", windows_path(archive), windows_path(folder))
        check(result.returncode == 0 and "new.txt" in run("list", windows_path(archive)).out,
              "kom.exe update keeps the entry whose file is gone")
        result = run("update", "--delete", windows_path(archive), windows_path(folder))
        check(result.returncode == 0 and "new.txt: dropped" in result.err and
              "new.txt" not in run("list", windows_path(archive)).out,
              "kom.exe update --delete drops it, naming it, and restores the changed file: %r" % result.err)

        # add, rename, diff and delete through the same long paths, with
        # Chinese names; afterwards the archive holds the folder again.
        outside = os.path.join(deep, "新文件.txt")
        kom_process.write(outside, "新的内容".encode("utf-8"))
        result = run("add", windows_path(archive), windows_path(outside))
        check(result.returncode == 0, "kom.exe adds a file by long absolute paths")
        result = run("rename", relative_folder + ".Kom", "新文件.txt", "改名后.txt")
        check(result.returncode == 0, "kom.exe renames an entry by a long relative path")
        result = run("cat", windows_path(archive), "改名后.txt")
        check(result.returncode == 0 and result.stdout == "新的内容".encode("utf-8"),
              "the renamed entry keeps its bytes")
        result = run("diff", windows_path(archive), windows_path(folder))
        check(result.returncode == 1 and result.out.splitlines() == ["D 改名后.txt", "0 modified, 0 added, 1 with no file"],
              "kom.exe diff names the entry the folder lacks: %r" % result.out)
        result = run("delete", relative_folder + ".Kom", "改名*")
        check(result.returncode == 0 and "改名后.txt: deleted" in result.err, "kom.exe deletes by a pattern")
        result = run("diff", relative_folder + ".Kom", relative_folder)
        check(result.returncode == 0 and result.out == "", "kom.exe diff finds the archive equal to its folder")
        check(run("verify", windows_path(archive)).returncode == 0, "the edited archive verifies")
        os.remove(outside)
        check(sorted(os.listdir(deep)) == sorted([FOLDER, FOLDER + ".Kom"]), "no temporary file is left")

        # Unpack by the absolute path, then again by the relative one over
        # the folder that is now there.
        os.rename(folder, os.path.join(deep, "original"))
        result = run("unpack", "--quiet", windows_path(archive))
        check(result.returncode == 0, "kom.exe unpacks the archive by its absolute path")
        if check(os.path.isdir(folder), "the archive is unpacked beside it"):
            check(folder_contents(folder) == MEMBERS, "kom.exe unpacks the same names and bytes")
        kom_process.write(os.path.join(folder, "空文件.dat"), b"to be replaced")
        result = run("unpack", "--quiet", relative_folder + ".Kom")
        check(result.returncode == 0, "kom.exe unpacks the archive by its long relative path")
        check(folder_contents(folder) == MEMBERS, "the second unpack gives the same names and bytes")
        check(sorted(os.listdir(deep)) == sorted([FOLDER, FOLDER + ".Kom", "original"]),
              "no temporary file is left beside the archive")

        # Names Windows cannot hold are refused by name; the good entry
        # before them is written, the bad one is not, and no temporary stays.
        for i, name in enumerate(REFUSED):
            stem = "refused-%d" % i
            good = kom_process.stream(b"good")
            bad = kom_process.stream(b"bad")
            table = kom_process.table(
                {"Name": "good.txt", "Size": "4", "CompressedSize": str(len(good)), "CheckSum": "0",
                 "FileTime": "0", "Algorithm": "0"},
                {"Name": name, "Size": "3", "CompressedSize": str(len(bad)), "CheckSum": "0", "FileTime": "0",
                 "Algorithm": "0"})
            kom_process.write(os.path.join(deep, stem + ".kom"), kom_process.archive(table, good + bad, count=2))
            given = windows_path(os.path.join(deep, stem + ".kom"))
            result = run("unpack", "--quiet", given)
            check(result.returncode == 1, "unpacking an entry named %r fails" % name)
            check(name in result.err and "Windows" in result.err, "the error names %r and says why" % name)
            check(os.listdir(os.path.join(deep, stem)) == ["good.txt"],
                  "only the good entry is written beside %r: %r" % (name, os.listdir(os.path.join(deep, stem))))

        # Messages show the path as it was given, not its extended form.
        missing = windows_path(os.path.join(deep, "missing.kom"))
        result = run("verify", missing)
        check(result.returncode == 1 and result.err.startswith("kom: " + missing + ": "),
              "the error names the archive as given: " + result.err)
        check("\\\\?\\" not in result.err + result.out, "no extended path is shown")
        return 1 if failures else 0
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
