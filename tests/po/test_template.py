#!/usr/bin/env python3
"""po/kom.pot holds exactly the texts that the sources under src/ mark for
translation (xgettext, as po/Extract.cmake runs it for `cmake --build build
--target kom-pot`), and every catalog of po/LINGUAS holds exactly those
messages: a text marked in the sources but missing from the template or
from a catalog fails, and so does a message that no source marks any more.

usage: test_template.py CMAKE SOURCE_DIR"""
import os
import subprocess
import sys
import tempfile

try:
    import polib
except ImportError:
    sys.exit("polib is missing (Debian: python3-polib, for /usr/bin/python3)")

import catalogs


def messages(path):
    return {(entry.msgctxt, entry.msgid, entry.msgid_plural)
            for entry in polib.pofile(path) if not entry.obsolete}


def show(message):
    context, text, plural = message
    return repr(text) + (f" / {plural!r}" if plural else "") + (f" (context {context!r})" if context else "")


def compare(marked, path, what):
    held = messages(path)
    return ([f"{path}: lacks {show(m)}, which the sources mark; {what}" for m in sorted(marked - held, key=str)]
            + [f"{path}: holds {show(m)}, which no source marks; {what}" for m in sorted(held - marked, key=str)])


def main(cmake, source):
    remake = "make it again: cmake --build build --target kom-pot"
    with tempfile.TemporaryDirectory() as scratch:
        extracted = os.path.join(scratch, "kom.pot")
        result = subprocess.run([cmake, f"-DSOURCE_DIR={source}", f"-DOUTPUT={extracted}",
                                 "-P", os.path.join(source, "po", "Extract.cmake")],
                                capture_output=True, text=True)
        if result.returncode != 0:
            sys.exit(f"extracting the marked texts failed:\n{result.stdout}{result.stderr}")
        marked = messages(extracted)
    if not marked:
        sys.exit("xgettext found no marked text under src/")
    problems = compare(marked, os.path.join(source, "po", "kom.pot"), remake)
    languages = catalogs.languages(source)
    for language in languages:
        problems += compare(marked, os.path.join(source, "po", f"{language}.po"), remake + ", then translate")
    if problems:
        print("\n".join(problems))
        return 1
    print(f"po/kom.pot and the catalogs hold the {len(marked)} texts that the sources mark")
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
