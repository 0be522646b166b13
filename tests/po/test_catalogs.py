#!/usr/bin/env python3
"""Every catalog of po/LINGUAS is complete and sound (catalog_check), and
the check itself finds each fault it promises to find, in a small po file
made for the fault.

usage: test_catalogs.py SOURCE_DIR"""
import os
import sys
import tempfile

import catalog_check
import catalogs

HEADER = '''msgid ""
msgstr ""
"Project-Id-Version: kom\\n"
"PO-Revision-Date: 2026-01-01 00:00+0000\\n"
"Last-Translator: kom\\n"
"Language-Team: Chinese (simplified)\\n"
"Language: zh_CN\\n"
"MIME-Version: 1.0\\n"
"Content-Type: text/plain; charset=UTF-8\\n"
"Content-Transfer-Encoding: 8bit\\n"
"Plural-Forms: nplurals=1; plural=0;\\n"

'''

# A po file's messages -> the fault the check must name (None: sound).
CASES = [
    ('msgid "no such archive"\nmsgstr "没有这个存档"\n', None),
    ('msgid "no such archive"\nmsgstr ""\n', "not translated"),
    ('#, fuzzy\nmsgid "no such archive"\nmsgstr "没有这个存档"\n', "fuzzy"),
    ('msgid "{0} is not a KOM archive"\nmsgstr "这不是 KOM 存档"\n', "has placeholders []"),
    ('msgid "{0} is not a KOM archive"\nmsgstr "{1} 不是 KOM 存档"\n', "has placeholders ['{1}']"),
    ('msgid "{0} before {1}"\nmsgstr "{1} 在 {0} 之后"\n', None),
    ('#, c-format\nmsgid "cannot read %s"\nmsgstr "无法读取"\n', "has placeholders []"),
    # A per cent sign in a text that is no format string is plain text.
    ('#, no-c-format\nmsgid "within 0.5 % of one stream"\nmsgstr "与单个流相差 0.5 % 以内"\n', None),
    ('msgid "one entry was lost"\nmsgid_plural "{0} entries were lost"\nmsgstr[0] "丢失了 {0} 个条目"\n', None),
    ('msgid "one entry was lost"\nmsgid_plural "{0} entries were lost"\nmsgstr[0] "丢失了条目"\n',
     "has placeholders []"),
    ('msgid "{0} entry"\nmsgid_plural "{0} entries"\nmsgstr[0] ""\n', "not translated"),
    ('msgid "{1} entry"\nmsgid_plural "{0} entries"\nmsgstr[0] "{0} 个条目"\n', "that the plural ['{0}'] lacks"),
    # What msgfmt --check refuses: a line end in one but not the other.
    ('msgid "no such archive\\n"\nmsgstr "没有这个存档"\n', "msgfmt --check"),
    # Obsolete messages are no longer shown: nothing to translate.
    ('#~ msgid "gone"\n#~ msgstr ""\n', None),
]


def check_cases():
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        for i, (messages, fault) in enumerate(CASES):
            path = os.path.join(scratch, f"case{i}.po")
            with open(path, "w", encoding="utf-8") as f:
                f.write(HEADER + messages)
            found = catalog_check.problems(path)
            if fault is None and found:
                failures.append(f"a sound catalog was refused: {messages!r}: {found}")
            elif fault is not None and not any(fault in p and path in p for p in found):
                failures.append(f"{messages!r}: expected a problem naming the file and {fault!r}, got {found}")
        # No Plural-Forms: msgfmt cannot choose the form for a count.
        path = os.path.join(scratch, "no-plural-forms.po")
        with open(path, "w", encoding="utf-8") as f:
            f.write(HEADER.replace('"Plural-Forms: nplurals=1; plural=0;\\n"\n', "")
                    + 'msgid "a"\nmsgstr "甲"\n')
        if not any("Plural-Forms" in p for p in catalog_check.problems(path)):
            failures.append("a catalog without Plural-Forms was accepted")
    return failures


def main(source):
    failures = check_cases()
    languages = catalogs.languages(source)
    if not languages:
        failures.append("po/LINGUAS names no language")
    for language in languages:
        failures += catalog_check.problems(os.path.join(source, "po", f"{language}.po"))
    if failures:
        print("\n".join(failures))
        return 1
    print(f"the catalogs of {', '.join(languages)} are complete; the check judges its {len(CASES) + 1} cases rightly")
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
