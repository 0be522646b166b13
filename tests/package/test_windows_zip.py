#!/usr/bin/env python3
"""The Windows download: cpack builds kom-<version>-windows-x64.zip from the
cross build; it holds, in one folder of that name, exactly kom.exe,
komdrop.exe, the README, the licence and the notices of the libraries linked
into the programs, each the notice of its library.

usage: test_windows_zip.py CPACK CPACK_CONFIG VERSION SOURCE_DIR"""
import os
import subprocess
import sys
import tempfile
import zipfile

# Each notice and a phrase that shows it is that library's.
NOTICES = {
    "zlib.txt": "Jean-loup Gailly",
    "pugixml.txt": "Arseny Kapoulkine",
    "libjpeg-turbo.txt": "Independent JPEG Group",
    "mingw-w64.txt": "winpthreads",
    "gcc-runtime.txt": "GCC RUNTIME LIBRARY EXCEPTION",
    "komdrop-window-font.txt": "WenQuanYi Micro Hei",
}


def main(cpack, config, version, source):
    problems = []
    base = f"kom-{version}-windows-x64"
    with tempfile.TemporaryDirectory() as scratch:
        result = subprocess.run([cpack, "--config", config, "-G", "ZIP", "-B", scratch],
                                capture_output=True, text=True)
        if result.returncode != 0:
            sys.exit(f"cpack failed:\n{result.stdout}{result.stderr}")
        zips = [name for name in os.listdir(scratch) if name.endswith(".zip")]
        if zips != [base + ".zip"]:
            sys.exit(f"cpack wrote {zips}, expected [{base}.zip]")
        with zipfile.ZipFile(os.path.join(scratch, base + ".zip")) as archive:
            names = {n for n in archive.namelist() if not n.endswith("/")}
            expected = {f"{base}/{n}" for n in
                        ["kom.exe", "komdrop.exe", "README.txt", "LICENSE.txt", "licenses/README.txt"]
                        + [f"licenses/{n}" for n in NOTICES]}
            for name in sorted(expected - names):
                problems.append(f"the zip lacks {name}")
            for name in sorted(names - expected):
                problems.append(f"the zip holds what it should not: {name}")
            with open(os.path.join(source, "LICENSE"), "rb") as f:
                if f"{base}/LICENSE.txt" in names and archive.read(f"{base}/LICENSE.txt") != f.read():
                    problems.append("LICENSE.txt is not the project's LICENSE")
            for notice, phrase in NOTICES.items():
                name = f"{base}/licenses/{notice}"
                if name in names and phrase.lower() not in archive.read(name).decode("utf-8", "replace").lower():
                    problems.append(f"{name} does not look like the notice of its library ('{phrase}')")
            for program in ("kom.exe", "komdrop.exe"):
                name = f"{base}/{program}"
                if name in names and archive.read(name)[:2] != b"MZ":
                    problems.append(f"{program} is not a Windows program")
    if problems:
        print("\n".join(problems))
        return 1
    print(f"{base}.zip holds what it should")
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
