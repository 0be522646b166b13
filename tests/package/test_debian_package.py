#!/usr/bin/env python3
"""The Debian package: cpack builds kom_<version>_<arch>.deb from the build
tree; unpacked into a scratch root it holds exactly the programs, the desktop
entry, the file managers' actions (each where its file manager looks, each
desktop file accepted by desktop-file-validate), the file type, the icons,
the manuals, the completion, the licence and the message catalogs (those
msgfmt made in the build tree) at their Debian places; it declares its
dependencies; and the installed kom reports the project's version and
speaks the user's language from the catalogs installed beside it. It
suggests caja-actions, without which Caja shows none of the actions.

Every library, object and embedded file of others that the programs hold
(the linker's maps, the list of embedded files) must be named by
cmake/DebianNotices.cmake (NOTICE_TABLE, as CMake wrote it), and the notice
of each that needs one must be in the copyright file, after the project's
LICENSE.

usage: test_debian_package.py CPACK CPACK_CONFIG VERSION SOURCE_DIR WITH_KOMDROP
                              BUILD_DIR NOTICE_TABLE EMBEDDED_LIST MAP..."""
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile

import catalogs
import desktop_files
from kom_docs import render_manual, sections
from linked_files import linked_files, read_notice_table


def run(args, **kwargs):
    result = subprocess.run(args, capture_output=True, text=True, **kwargs)
    if result.returncode != 0:
        sys.exit(f"{' '.join(args)} failed ({result.returncode}):\n{result.stdout}{result.stderr}")
    return result.stdout


def held_parts(build, table_path, embedded_list, maps):
    """Problems with what the programs hold, and the phrases the copyright
    file must carry."""
    problems = []
    table = read_notice_table(table_path)
    owner = {held: (name, phrase) for name, phrase, files in table for held in files}
    held = {}
    for map_path in maps:
        for name, path in linked_files(map_path, build).items():
            held[name] = f"{os.path.basename(map_path)}: {path}"
    if os.path.exists(embedded_list):
        with open(embedded_list, encoding="utf-8") as f:
            for name in f.read().split():
                held[name] = f"embedded: {name}"
    phrases = set()
    for name, where in sorted(held.items()):
        if name not in owner:
            problems.append(f"{where} is held by a program, but no notice of cmake/DebianNotices.cmake names it")
        elif owner[name][1] != "none":
            phrases.add(owner[name][1])
    return problems, phrases


def main(cpack, config, version, source, with_komdrop, build, table_path, embedded_list, *maps):
    with_komdrop = with_komdrop.upper() in ("1", "ON", "TRUE", "YES")
    for tool in ("dpkg-deb", "dpkg-shlibdeps", "file", "desktop-file-validate"):
        if not shutil.which(tool):
            print(f"{tool} is missing (Debian: dpkg-dev, file, desktop-file-utils); skipped")
            return 77
    if maps == ("--sanitized",):
        # A sanitizer build holds the sanitizers' runtime, which no package
        # ships; the plain build checks what the programs hold.
        problems, phrases = [], set()
    else:
        problems, phrases = held_parts(build, table_path, embedded_list, maps)
    if not maps:
        sys.exit("no linker map given")
    arch = run(["dpkg", "--print-architecture"]).strip()
    with tempfile.TemporaryDirectory() as scratch:
        run([cpack, "--config", config, "-G", "DEB", "-B", scratch])
        debs = [name for name in os.listdir(scratch) if name.endswith(".deb")]
        expected_name = f"kom_{version}_{arch}.deb"
        if debs != [expected_name]:
            sys.exit(f"cpack wrote {debs}, expected [{expected_name}]")
        deb = os.path.join(scratch, expected_name)

        # The control fields.
        fields = {}
        for field in ("Package", "Version", "Architecture", "Depends", "Suggests", "Maintainer", "Description"):
            fields[field] = run(["dpkg-deb", "--field", deb, field]).strip()
        for field, value in (("Package", "kom"), ("Version", version), ("Architecture", arch)):
            if fields[field] != value:
                problems.append(f"{field} is {fields[field]!r}, not {value!r}")
        depends = {d.strip().split(" ")[0] for d in fields["Depends"].split(",")}
        needed = {"libc6", "libstdc++6", "zlib1g", "libpugixml1v5"}
        if with_komdrop:
            needed |= {"libfltk1.3", "libx11-6"}
        if not needed <= depends:
            problems.append(f"Depends {fields['Depends']!r} lacks {sorted(needed - depends)}")
        if not fields["Maintainer"] or not fields["Description"]:
            problems.append("no Maintainer or Description")
        # Caja reads the file-manager actions only through caja-actions,
        # which Debian's caja does not pull in.
        suggests = {d.strip().split(" ")[0] for d in re.split(r"[,|]", fields["Suggests"])}
        if "caja-actions" not in suggests:
            problems.append(f"Suggests {fields['Suggests']!r} does not name caja-actions")

        # The files, unpacked into a scratch root.
        root = os.path.join(scratch, "root")
        run(["dpkg-deb", "-x", deb, root])
        files = set()
        for folder, _, names in os.walk(root):
            for name in names:
                files.add(os.path.relpath(os.path.join(folder, name), root))
        expected = {
            "usr/bin/kom",
            "usr/share/man/man1/kom.1.gz",
            "usr/share/bash-completion/completions/kom",
            "usr/share/mime/packages/kom.xml",
            "usr/share/doc/kom/copyright",
            "usr/share/doc/kom/README.md",
        }
        shipped_catalogs = catalogs.catalog_files(source, "usr/share/locale")
        expected |= set(shipped_catalogs)
        if with_komdrop:
            # komview, the archive browser, is built wherever komdrop is.
            expected |= {"usr/bin/komdrop", "usr/share/man/man1/komdrop.1.gz",
                         "usr/bin/komview", "usr/share/man/man1/komview.1.gz",
                         "usr/share/doc/kom/LICENSE-komdrop-window-font.txt"}
            expected |= {f"usr/share/icons/hicolor/{s}x{s}/apps/komdrop.png" for s in (48, 128, 256)}
            # The menu entry and each file manager's actions where it looks.
            expected |= {f"usr/share/{name}" for name in desktop_files.installed_files()}
        for name in sorted(expected - files):
            problems.append(f"the package lacks {name}")
        for name in sorted(files - expected):
            problems.append(f"the package holds what it should not: {name}")

        def same(installed, original):
            with open(os.path.join(root, installed), "rb") as a, open(os.path.join(source, original), "rb") as b:
                return a.read() == b.read()
        copyright = os.path.join(root, "usr/share/doc/kom/copyright")
        if os.path.exists(copyright):
            with open(copyright, encoding="utf-8") as f, open(os.path.join(source, "LICENSE"), encoding="utf-8") as g:
                text = f.read()
                if not text.startswith(g.read()):
                    problems.append("the copyright file does not begin with the project's LICENSE")
            for phrase in sorted(phrases):
                if phrase not in text:
                    problems.append(f"the copyright file lacks the notice of a part the programs hold ('{phrase}')")
        pairs = [("usr/share/mime/packages/kom.xml", "share/mime/packages/kom.xml"),
                 ("usr/share/bash-completion/completions/kom", "share/bash-completion/completions/kom")]
        if with_komdrop:
            pairs += [(f"usr/share/{name}", f"share/{name}") for name in desktop_files.installed_files()]
            pairs += [(f"usr/share/icons/hicolor/{s}x{s}/apps/komdrop.png", f"resources/icon{s}.png")
                      for s in (48, 128, 256)]
        for installed, original in pairs:
            if installed in files and not same(installed, original):
                problems.append(f"{installed} is not {original}")
        for installed, language in shipped_catalogs.items():
            if installed in files and not same(installed, catalogs.built_catalog(build, language)):
                problems.append(f"{installed} is not the catalog msgfmt made from po/{language}.po")
        # Every installed desktop file, as installed.
        for name in sorted(files):
            if name.endswith(".desktop"):
                problems += desktop_files.validate(os.path.join(root, name))
        for program in ("usr/bin/kom", "usr/bin/komdrop", "usr/bin/komview"):
            path = os.path.join(root, program)
            if os.path.exists(path) and not os.access(path, os.X_OK):
                problems.append(f"{program} is not executable")

        # The installed programs and manual work.
        kom = os.path.join(root, "usr/bin/kom")
        if os.path.exists(kom):
            said = run([kom, "--version"]).strip()
            if said != f"kom {version}":
                problems.append(f"the installed kom --version says {said!r}, not 'kom {version}'")
            # Its catalogs are found from where it lies: <prefix>/share/locale.
            missing = os.path.join(scratch, "missing.kom")
            for installed, language in shipped_catalogs.items():
                if installed not in files:
                    continue
                wanted = catalogs.translated(os.path.join(root, installed), "no such archive")
                result = subprocess.run([kom, "list", missing], capture_output=True, text=True,
                                        env={**os.environ, "LANGUAGE": language, "LC_ALL": "", "LANG": "C.UTF-8"})
                if result.stderr != f"kom: {missing}: {wanted}\n":
                    problems.append(f"the installed kom with LANGUAGE={language} says {result.stderr!r}, "
                                    f"not the catalog's {wanted!r}")
        for page in ("kom", "komdrop", "komview"):
            manual = os.path.join(root, f"usr/share/man/man1/{page}.1.gz")
            if os.path.exists(manual):
                with gzip.open(manual) as f:
                    f.read()
                result, text = render_manual(manual)
                if result.returncode != 0 or result.stderr.strip() or f"kom {version}" not in text:
                    problems.append(f"the installed manual {page}(1) does not render cleanly: {result.stderr}")
                # A page it refers to is one of the package's own or one that
                # every Debian system has.
                see_also = "\n".join(sections(text).get("SEE ALSO", []))
                for name, section in re.findall(r"\b([a-z][\w.-]*)\((\d)\)", see_also):
                    if name in ("komdrop", "komview") and not with_komdrop:
                        continue   # a build without the window (no FLTK) packages kom alone
                    if (f"usr/share/man/man{section}/{name}.{section}.gz" not in files
                            and not os.path.exists(f"/usr/share/man/man{section}/{name}.{section}.gz")):
                        problems.append(f"{page}(1) refers to {name}({section}), which has no page")

    if problems:
        print("\n".join(problems))
        return 1
    print(f"{expected_name} holds what it should")
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
