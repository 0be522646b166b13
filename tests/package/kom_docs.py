"""Reading kom's help, its manual page and its bash completion, for the
tests that keep them in step."""
import gzip
import os
import re
import subprocess

OPTION = re.compile(r"(?<![\w-])(--?[A-Za-z][\w-]*)")


def option_tokens(text):
    return set(OPTION.findall(text))


def synopsis(lines):
    """{command: set of options} from usage lines 'kom COMMAND [options] ...'.
    Lines of options without a command ('kom --help | --version') go to ''."""
    commands = {}
    # A usage line too long for the terminal goes on in indented lines that
    # begin with an option or an operand: 'kom update [-j N] ...\n    [--exclude PATTERN] ARCHIVE'.
    joined = []
    for line in lines:
        if joined and re.match(r"\s+(\[|[A-Z]+\b)", line) and re.search(r"\bkom\s", joined[-1]):
            joined[-1] += " " + line.strip()
        else:
            joined.append(line)
    lines = joined
    # One line may hold several: 'kom help [COMMAND]    kom --help'.
    segments = [segment for line in lines
                for segment in re.split(r"\s{2,}(?=kom\s)", re.sub(r"^\s*(usage:)?\s*", "", line))]
    for line in segments:
        match = re.match(r"kom\s+(\S+)(.*)$", line)
        if not match:
            continue
        word, rest = match.groups()
        if word.startswith("-"):
            commands.setdefault("", set()).update(option_tokens(line))
        elif word.isupper():   # kom COMMAND --help: every command has it
            continue
        else:
            commands.setdefault(word, set()).update(option_tokens(rest))
    return commands


def run(args, **kwargs):
    return subprocess.run(args, capture_output=True, text=True, **kwargs)


def render_manual(page, width=200):
    """The page as man shows it, as plain text, and man's warnings."""
    env = dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH=str(width), MAN_KEEP_FORMATTING="")
    env.pop("MANPAGER", None)
    env.pop("PAGER", None)
    result = run(["man", "--warnings", "-E", "UTF-8", "-l", page], env=env)
    text = re.sub(r".\x08", "", result.stdout)   # overstrikes, should any remain
    text = text.replace("\u2010", "-").replace("\u2212", "-")
    return result, text


def sections(text):
    """{heading: [lines]} of a rendered page."""
    found, current = {}, None
    for line in text.splitlines():
        if line and not line[0].isspace() and line.upper() == line and not line.startswith("KOM("):
            current = line.strip()
            found[current] = []
        elif current:
            found[current].append(line)
    return found


def complete(script, words, cwd=None):
    """What bash completion offers for the command line `words`, the last of
    which is the word being completed."""
    script = os.path.abspath(script)
    quoted = " ".join("'" + w.replace("'", "'\\''") + "'" for w in words)
    program = f"""
source '{script}' || exit 3
COMP_WORDS=({quoted})
COMP_CWORD=$((${{#COMP_WORDS[@]}} - 1))
COMP_LINE="${{COMP_WORDS[*]}}"
COMP_POINT=${{#COMP_LINE}}
_kom kom "${{COMP_WORDS[COMP_CWORD]}}" "${{COMP_WORDS[COMP_CWORD-1]}}"
printf '%s\\n' "${{COMPREPLY[@]}}"
"""
    result = run(["bash", "--norc", "--noprofile", "-c", program], cwd=cwd)
    if result.returncode != 0:
        raise AssertionError(f"completion of {words} failed: {result.stderr}")
    return sorted(line for line in result.stdout.splitlines() if line)


def manual_source(page):
    opener = gzip.open if page.endswith(".gz") else open
    with opener(page, "rt", encoding="utf-8") as f:
        return f.read()


def roff_text(line):
    """A line of man source as it reads: fonts dropped, escapes resolved."""
    line = re.sub(r"^\.(B|I|BR|BI|IR|RB)\s+", "", line)
    line = re.sub(r"\\f[BIRP]", "", line)
    return line.replace("\\-", "-").replace("\\(aq", "'").replace('"', "").strip()


def tags(source, heading):
    """The tags of the .TP paragraphs of a section of the man source."""
    found, inside, after_tp = [], False, False
    for line in source.splitlines():
        if line.startswith(".SH"):
            inside = roff_text(line[3:]) == heading
            continue
        if inside and after_tp:
            found.append(roff_text(line))
        after_tp = inside and line.strip() == ".TP"
    return found


def option_groups(source):
    """Each option paragraph of the manual as the set of its spellings
    ({'-q', '--quiet'}), to match a short form to its long one."""
    return [option_tokens(tag) for tag in tags(source, "OPTIONS") if tag.startswith("-")]
