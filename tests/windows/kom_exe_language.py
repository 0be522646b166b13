#!/usr/bin/env python3
"""kom.exe under Wine speaks the user's language from the catalogs beside
it (build-windows/locale): the one LANG (or LANGUAGE, LC_ALL, LC_MESSAGES)
names, and else the display language of Windows, which Wine takes from the
locale it runs in. LC_ALL=C and LANGUAGE=C give its own English.

For the display language the test makes a zh_CN.UTF-8 locale of its own
(localedef into a scratch folder, LOCPATH), so that Wine starts in it, and
runs kom.exe through cmd with the variables cleared: only Windows's own
setting is left to name the language.

usage: kom_exe_language.py --kom-exe KOM_EXE --wine WINE --build BUILD_DIR"""
import argparse
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "po"))
import catalogs  # noqa: E402
from wine_checks import check, failures, windows_path  # noqa: E402

LOCALE_VARIABLES = ("LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG", "LOCPATH")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--kom-exe", required=True)
    parser.add_argument("--wine", required=True)
    parser.add_argument("--build", required=True)
    args = parser.parse_args()
    kom_exe = os.path.abspath(args.kom_exe)
    chinese = catalogs.translated(catalogs.built_catalog(args.build, "zh_CN"), "no such archive")
    check(chinese != "no such archive", "the zh_CN catalog translates 'no such archive'")

    with tempfile.TemporaryDirectory() as scratch:
        locales = os.path.join(scratch, "locales")
        os.mkdir(locales)
        made = subprocess.run(["localedef", "-i", "zh_CN", "-f", "UTF-8", os.path.join(locales, "zh_CN.UTF-8")],
                              capture_output=True, text=True)
        if not os.path.isdir(os.path.join(locales, "zh_CN.UTF-8")):
            sys.exit(f"localedef could not make zh_CN.UTF-8 (Debian: locales):\n{made.stderr}")

        def said(settings, through_cmd=False):
            env = {name: value for name, value in os.environ.items() if name not in LOCALE_VARIABLES}
            env.update(settings)
            if through_cmd:
                # Windows's own setting alone: the variables cleared for kom.exe.
                cleared = "".join(f"set {name}=&& " for name in LOCALE_VARIABLES)
                command = [args.wine, "cmd", "/c", f"{cleared}{windows_path(kom_exe)} list missing.kom"]
            else:
                command = [args.wine, kom_exe, "list", "missing.kom"]
            result = subprocess.run(command, cwd=scratch, env=env, capture_output=True, timeout=240)
            return result.returncode, result.stderr.decode("utf-8", "replace")

        chinese_windows = {"LOCPATH": locales, "LANG": "zh_CN.UTF-8"}
        # The settings -> the reason kom.exe gives.
        cases = [
            ({"LC_ALL": "C.UTF-8"}, False, "no such archive"),
            ({"LANG": "zh_CN.UTF-8"}, False, chinese),
            ({"LC_ALL": "C.UTF-8", "LANGUAGE": "zh_CN"}, False, chinese),
            ({"LANG": "zh_CN.UTF-8", "LANGUAGE": "C"}, False, "no such archive"),
            ({"LANG": "zh_CN.UTF-8", "LC_ALL": "C"}, False, "no such archive"),
            # Windows in Chinese, nothing set for kom.exe: Chinese.
            (chinese_windows, True, chinese),
            # Windows in English, nothing set: English.
            ({"LC_ALL": "C.UTF-8"}, True, "no such archive"),
        ]
        for settings, through_cmd, reason in cases:
            status, text = said(settings, through_cmd)
            wanted = f"kom: missing.kom: {reason}"
            check(status == 1 and text.strip().endswith(wanted),
                  f"{settings}{' (through cmd, variables cleared)' if through_cmd else ''}: "
                  f"exit {status}, said {text!r}; wanted {wanted!r}")
    if failures:
        return 1
    print(f"kom.exe speaks as each of {len(cases)} settings asks")
    return 0


if __name__ == "__main__":
    sys.exit(main())
