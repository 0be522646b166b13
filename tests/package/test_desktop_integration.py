#!/usr/bin/env python3
"""The desktop entry, the .kom file type and the icons.

usage: test_desktop_integration.py SOURCE_DIR

- desktop-file-validate accepts every desktop file under share/ (of the
  file-manager actions, all but what their format always draws), and each is
  one that komdrop or komview installs; komdrop.desktop starts
  `komdrop -- %F` (several files reach komdrop at once, which works them in
  turn; after "--" a file named "-h" is a path, not an option) and claims
  no file type, so that opening a .kom archive in a file manager starts
  komview: komview.desktop opens one archive with
  `komview -- %f` and names the file type that kom.xml defines; both have Name
  and GenericName in English and Chinese;
- xmllint accepts kom.xml and update-mime-database compiles it without a
  word; with that database alone, GIO (what file managers use) takes a file
  for a KOM archive by its signature whatever its name, and by its name in
  any letter case whatever its bytes; the signature is the one every archive
  in tests/data starts with; with both menu entries installed GIO opens
  the type with komview.desktop alone;
- each file-manager action (Nemo, Dolphin, Caja) is offered on .kom
  archives ("解包到此处") or folders ("打包为 .Kom"), one or several selected,
  and starts `komdrop -- PATH...` with every selected path;
- the icons are PNG pictures of 48, 128 and 256 pixels square."""
import configparser
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

import desktop_files

MIME_NS = "{http://www.freedesktop.org/standards/shared-mime-info}"


def run(args, **kwargs):
    return subprocess.run(args, capture_output=True, text=True, **kwargs)


def main(source):
    problems = []
    for tool in ("desktop-file-validate", "update-desktop-database", "xmllint", "update-mime-database", "gio"):
        if not shutil.which(tool):
            print(f"{tool} is missing (Debian: desktop-file-utils, libxml2-utils, "
                  "shared-mime-info, libglib2.0-bin); skipped")
            return 77
    desktop = os.path.join(source, "share/applications/komdrop.desktop")
    mime = os.path.join(source, "share/mime/packages/kom.xml")

    # Every desktop file, found by walking share/ so that none escapes.
    share = os.path.join(source, "share")
    found = set()
    for folder, _, names in os.walk(share):
        for name in names:
            if name.endswith((".desktop", ".nemo_action")):
                found.add(os.path.relpath(os.path.join(folder, name), share))
    known = set(desktop_files.installed_files())
    for name in sorted(found - known):
        problems.append(f"share/{name} is a desktop file that neither komdrop nor komview installs")
    for name in sorted(known - found):
        problems.append(f"share/{name} is missing")
    for name in sorted(found):
        if name.endswith(".desktop"):
            problems += desktop_files.validate(os.path.join(share, name))

    # The menu entries.
    def menu_entry(path, command):
        entry = configparser.ConfigParser(interpolation=None, strict=True)
        entry.optionxform = str
        entry.read(path, encoding="utf-8")
        keys = entry["Desktop Entry"]
        name = os.path.basename(path)
        if keys.get("Exec") != command:
            problems.append(f"{name}: Exec is {keys.get('Exec')!r}, not {command!r}")
        for key in ("Name", "GenericName"):
            if not re.fullmatch(r"[ -~]+", keys.get(key, "")):
                problems.append(f"{name}: {key} is not an English (ASCII) text: {keys.get(key)!r}")
            if not re.search(r"[\u4e00-\u9fff]", keys.get(f"{key}[zh_CN]", "")):
                problems.append(f"{name}: {key}[zh_CN] is not a Chinese text: {keys.get(key + '[zh_CN]')!r}")
        if keys.get("Icon") != "komdrop":
            problems.append(f"{name}: Icon is {keys.get('Icon')!r}, not komdrop")
        return keys

    keys = menu_entry(desktop, "komdrop -- %F")
    if "MimeType" in keys:
        problems.append(f"komdrop.desktop claims MimeType {keys.get('MimeType')!r}: opening an archive is komview's")
    keys = menu_entry(os.path.join(source, "share/applications/komview.desktop"), "komview -- %f")

    # The file type.
    result = run(["xmllint", "--noout", mime])
    if result.returncode != 0 or result.stderr.strip():
        problems.append(f"xmllint: {result.stderr}")
    types = ElementTree.parse(mime).getroot().findall(MIME_NS + "mime-type")
    if len(types) != 1:
        sys.exit(f"{mime}: expected one mime-type, found {len(types)}")
    kom_type = types[0].get("type")
    if keys.get("MimeType", "").rstrip(";").split(";") != [kom_type]:
        problems.append(f"MimeType is {keys.get('MimeType')!r}, not {kom_type};")
    for place, (manager, files) in desktop_files.ACTIONS.items():
        for name, target in files.items():
            path = os.path.join(share, place, name)
            if os.path.exists(path):
                problems += desktop_files.check_action(path, manager, target, kom_type)
    signature = types[0].find(f"{MIME_NS}magic/{MIME_NS}match")
    data = os.path.join(source, "tests/data")
    for archive in sorted(os.listdir(data)):
        if archive.endswith(".kom"):
            # The whole signature: the zero bytes that pad it follow.
            with open(os.path.join(data, archive), "rb") as f:
                start = f.read(len(signature.get("value")) + 1)
            if start != signature.get("value").encode("ascii") + b"\0" or signature.get("offset") != "0":
                problems.append(f"the magic {signature.get('value')!r} at {signature.get('offset')} "
                                f"is not how {archive} starts: {start!r}")

    with tempfile.TemporaryDirectory() as scratch:
        env = dict(os.environ, XDG_DATA_HOME=scratch, XDG_DATA_DIRS=scratch)
        os.makedirs(os.path.join(scratch, "mime/packages"))
        shutil.copy(mime, os.path.join(scratch, "mime/packages"))
        result = run(["update-mime-database", os.path.join(scratch, "mime")], env=env)
        if result.returncode != 0 or result.stderr.strip():
            problems.append(f"update-mime-database: {result.stderr}")
        with open(os.path.join(data, "basic.kom"), "rb") as f:
            archive_bytes = f.read()
        samples = [
            ("archive-without-a-suffix", archive_bytes),   # by its signature
            ("archive.bin", archive_bytes),
            ("upper.KOM", b"\x00\x01\x02\x03 not an archive"),   # by its name
            ("mixed.Kom", b"\x89PNG\r\n\x1a\n"),
            ("lower.kom", bytes(range(256))),
        ]
        for name, content in samples:
            path = os.path.join(scratch, name)
            with open(path, "wb") as f:
                f.write(content)
            result = run(["gio", "info", "-a", "standard::content-type", path], env=env)
            found = re.search(r"standard::content-type: (\S+)", result.stdout)
            if not found or found.group(1) != kom_type:
                problems.append(f"{name}: taken for {found.group(1) if found else result.stderr!r}, "
                                f"not {kom_type}")
        # With both menu entries installed, GIO (a file manager's double
        # click) opens the type with komview alone. GIO offers an entry only
        # when its program is on PATH: stand-ins of both are.
        os.makedirs(os.path.join(scratch, "applications"))
        os.makedirs(os.path.join(scratch, "bin"))
        for name in ("komdrop", "komview"):
            shutil.copy(os.path.join(share, "applications", name + ".desktop"), os.path.join(scratch, "applications"))
            program = os.path.join(scratch, "bin", name)
            with open(program, "w") as f:
                f.write("#!/bin/sh\n")
            os.chmod(program, 0o755)
        # As the package's trigger does on installation.
        result = run(["update-desktop-database", os.path.join(scratch, "applications")], env=env)
        if result.returncode != 0 or result.stderr.strip():
            problems.append(f"update-desktop-database: {result.stderr}")
        result = run(["gio", "mime", kom_type],
                     env=dict(env, PATH=os.path.join(scratch, "bin") + os.pathsep + os.environ.get("PATH", "")))
        said = result.stdout.splitlines()
        if not said or "komview.desktop" not in said[0] or "komdrop.desktop" in result.stdout:
            problems.append(f"gio mime {kom_type}: {result.stdout!r}, not komview.desktop alone")
        with open(os.path.join(scratch, "other.bin"), "wb") as f:
            f.write(archive_bytes[:10] + b"x" * 100)
        result = run(["gio", "info", "-a", "standard::content-type",
                      os.path.join(scratch, "other.bin")], env=env)
        if kom_type in result.stdout:
            problems.append("a file that only starts like an archive is taken for one")

    # The icons.
    for size in (48, 128, 256):
        with open(os.path.join(source, f"resources/icon{size}.png"), "rb") as f:
            head = f.read(24)
        if head[:8] != b"\x89PNG\r\n\x1a\n" or struct.unpack(">II", head[16:24]) != (size, size):
            problems.append(f"resources/icon{size}.png is not a {size}x{size} PNG")

    if problems:
        print("\n".join(problems))
        return 1
    print("desktop entry, file type and icons are sound")
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
