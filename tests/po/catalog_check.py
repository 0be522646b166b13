"""What makes a message catalog (po file) complete and sound: every message
translated, none fuzzy, each translation with the placeholders of its
message ({0}..{9}, and printf-like %s, %d, ... in a message xgettext marks
c-format; "0.5 % of" in a no-c-format text is plain text), and
msgfmt --check clean. problems(path) names each fault, with the file and the
line of the message."""
import re
import subprocess
import sys

try:
    import polib
except ImportError:
    sys.exit("polib is missing (Debian: python3-polib, for /usr/bin/python3)")

NUMBERED = re.compile(r"\{[0-9]\}")
PRINTF = re.compile(r"%(?:[0-9]+\$)?[-+ #0']*[0-9*]*(?:\.[0-9*]+)?(?:hh|h|ll|l|L|j|z|t)?[diouxXeEfFgGaAcspn%]")


def placeholders(text, printf=False):
    found = NUMBERED.findall(text)
    if printf:
        found += PRINTF.findall(text)
    return sorted(found)


def message_problems(path, entry, plural_count):
    where = f"{path}:{entry.linenum}: {entry.msgid!r}"
    printf = "c-format" in entry.flags

    def placeholders_of(text):
        return placeholders(text, printf)

    if entry.fuzzy:
        return [f"{where}: fuzzy"]
    if entry.msgid_plural:
        forms = [entry.msgstr_plural.get(i, "") for i in range(plural_count)]
    else:
        forms = [entry.msgstr]
    if any(not form for form in forms):
        return [f"{where}: not translated"]
    problems = []
    if entry.msgid_plural:
        # The singular may leave the count out ("one entry"); every form of
        # the translation carries what the plural carries.
        wanted = placeholders_of(entry.msgid_plural)
        if not set(placeholders_of(entry.msgid)) <= set(wanted):
            problems.append(f"{where}: the singular has placeholders {placeholders_of(entry.msgid)} "
                            f"that the plural {wanted} lacks")
    else:
        wanted = placeholders_of(entry.msgid)
    for i, form in enumerate(forms):
        have = placeholders_of(form)
        if have != wanted and not (entry.msgid_plural and plural_count > 1 and i == 0
                                   and have == placeholders_of(entry.msgid)):
            problems.append(f"{where}: the translation {form!r} has placeholders {have}, not {wanted}")
    return problems


def problems(path):
    catalog = polib.pofile(path)
    found = []
    match = re.search(r"nplurals\s*=\s*(\d+)", catalog.metadata.get("Plural-Forms", ""))
    if not match:
        found.append(f"{path}: no Plural-Forms in the header")
        plural_count = 1
    else:
        plural_count = int(match.group(1))
    for entry in catalog:
        if not entry.obsolete:
            found += message_problems(path, entry, plural_count)
    result = subprocess.run(["msgfmt", "--check", "--output-file=/dev/null", path],
                            capture_output=True, text=True)
    if result.returncode != 0 or result.stderr.strip():
        found.append(f"{path}: msgfmt --check: {result.stderr.strip()}")
    return found
