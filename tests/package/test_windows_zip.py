#!/usr/bin/env python3
"""The Windows download: cpack builds kom-<version>-windows-x64.zip from the
cross build; it holds, in one folder of that name, exactly kom.exe,
komdrop.exe, komview.exe, the README, the licence, the notices of the libraries linked
into the programs, each the notice of its library, and the message catalogs
(locale/<language>/LC_MESSAGES/kom.mo, as msgfmt made them); the project's
own texts have Windows line ends.

Every library and start-up object outside the build tree that the linker
took into a program (its map) must be named by a notice of
cmake/WindowsNotices.cmake (NOTICE_TABLE, as CMake wrote it), and that
notice must be in the zip.

usage: test_windows_zip.py CPACK CPACK_CONFIG VERSION SOURCE_DIR BUILD_DIR NOTICE_TABLE MAP..."""
import os
import subprocess
import sys
import tempfile
import zipfile

import catalogs
from linked_files import linked_files, read_notice_table

# Not linked, shipped all the same: the font the window carries (a resource).
OTHER_NOTICES = {"komdrop-window-font.txt": "WenQuanYi Micro Hei"}
# The project's own texts, each read with Notepad.
WINDOWS_TEXTS = ["README.txt", "LICENSE.txt", "licenses/README.txt"]


def main(cpack, config, version, source, build, table_path, *maps):
    problems = []
    table = read_notice_table(table_path)
    notices = {f"{name}.txt": phrase for name, phrase, _ in table}
    notices.update(OTHER_NOTICES)
    owner = {linked: name for name, _, files in table for linked in files}
    if not maps:
        sys.exit("no linker map given")
    for map_path in maps:
        program = os.path.basename(map_path)
        for linked, path in sorted(linked_files(map_path, build).items()):
            if linked not in owner:
                problems.append(f"{program}: the program holds {path}, which no notice of "
                                "cmake/WindowsNotices.cmake names")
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
                        ["kom.exe", "komdrop.exe", "komview.exe", "README.txt", "LICENSE.txt", "licenses/README.txt"]
                        + [f"licenses/{n}" for n in notices]
                        + list(catalogs.catalog_files(source, "locale"))}
            for name in sorted(expected - names):
                problems.append(f"the zip lacks {name}")
            for name in sorted(names - expected):
                problems.append(f"the zip holds what it should not: {name}")
            with open(os.path.join(source, "LICENSE"), "rb") as f:
                if (f"{base}/LICENSE.txt" in names
                        and archive.read(f"{base}/LICENSE.txt") != f.read().replace(b"\n", b"\r\n")):
                    problems.append("LICENSE.txt is not the project's LICENSE with Windows line ends")
            for text in WINDOWS_TEXTS:
                name = f"{base}/{text}"
                if name in names:
                    content = archive.read(name)
                    if content.count(b"\n") == 0 or content.count(b"\n") != content.count(b"\r\n"):
                        problems.append(f"{text} has lines that do not end in CR LF")
            for notice, phrase in notices.items():
                name = f"{base}/licenses/{notice}"
                if name in names and phrase.lower() not in archive.read(name).decode("utf-8", "replace").lower():
                    problems.append(f"{name} does not look like the notice of its library ('{phrase}')")
            for shipped, language in catalogs.catalog_files(source, "locale").items():
                name = f"{base}/{shipped}"
                with open(catalogs.built_catalog(build, language), "rb") as f:
                    if name in names and archive.read(name) != f.read():
                        problems.append(f"{shipped} is not the catalog msgfmt made from po/{language}.po")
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
