"""The desktop files komdrop and komview come with: the menu entries (komview's
is the .kom type's application, komdrop's claims no type) and the file-manager
actions that start komdrop on an archive ("解包到此处") or on a folder ("打包为 .Kom"),
where each file manager looks for them, and what desktop-file-validate may
say of each.

Places (relative to the data folder, share/ in the sources and /usr/share in
the package):
- applications/: the menu entries (every desktop);
- nemo/actions/*.nemo_action: Nemo (Cinnamon);
- kio/servicemenus/*.desktop: Dolphin and the other KIO file managers of
  KDE Frameworks 5.85 and later (Debian 12 has 5.103), as service menus with
  Desktop Actions;
- file-manager/actions/*.desktop: the file-manager actions format, read by
  Caja (MATE) and by the actions plug-ins of other file managers."""
import configparser
import re
import shutil
import subprocess

MENU_ENTRY = "applications/komdrop.desktop"
BROWSER_ENTRY = "applications/komview.desktop"
ACTIONS = {
    # place: (file manager, {file: what it acts on})
    "nemo/actions": ("Nemo", {"komdrop-unpack.nemo_action": "archive",
                              "komdrop-pack.nemo_action": "folder"}),
    "kio/servicemenus": ("Dolphin", {"komdrop-unpack.desktop": "archive",
                                     "komdrop-pack.desktop": "folder"}),
    "file-manager/actions": ("Caja", {"komdrop-unpack.desktop": "archive",
                                      "komdrop-pack.desktop": "folder"}),
}
LABELS = {"archive": "解包到此处", "folder": "打包为 .Kom"}
FOLDER_TYPE = "inode/directory"

# What desktop-file-validate says of every file of a format other than the
# desktop entry's own, and only that: a KDE service (Type=Service) carries
# MimeType and Actions; a file-manager action (Type=Action) has its own type
# and keys. Any other word, a syntax error above all, is a fault.
FORMAT_WORDS = {
    "Service": [r'key "(MimeType|Actions)" is present in group "Desktop Entry", but the type is "Service" '
                r'while this key is only valid for type "Application"'],
    "Action": [r'value "Action" for key "Type" in group "Desktop Entry" is not a registered type value .*',
               r'file contains key "(Tooltip|Profiles)" in group "Desktop Entry", but keys extending the '
               r'format should start with "X-"'],
}


def installed_files():
    """Every desktop file komdrop and komview install, relative to the data folder."""
    return [MENU_ENTRY, BROWSER_ENTRY] + [f"{place}/{name}" for place, (_, files) in ACTIONS.items() for name in files]


def read_entry(path):
    entry = configparser.ConfigParser(interpolation=None, strict=True)
    entry.optionxform = str
    entry.read(path, encoding="utf-8")
    return entry


def validate(path):
    """desktop-file-validate's objections to a .desktop file, less those its
    format always draws; [] when it is sound."""
    if not shutil.which("desktop-file-validate"):
        raise FileNotFoundError("desktop-file-validate")
    with open(path, encoding="utf-8") as f:
        kind = re.search(r"^Type=(.*)$", f.read(), re.MULTILINE)
    kind = kind.group(1).strip() if kind else ""
    result = subprocess.run(["desktop-file-validate", path], capture_output=True, text=True)
    problems = []
    for line in (result.stdout + result.stderr).splitlines():
        said = line.split(": ", 1)[1] if line.startswith(path + ": ") else line
        said = re.sub(r"^(error|warning|hint): ", "", said)
        if not any(re.fullmatch(word, said) for word in FORMAT_WORDS.get(kind, [])):
            problems.append(f"{path}: desktop-file-validate: {line}")
    if result.returncode != 0 and not problems and kind not in FORMAT_WORDS:
        problems.append(f"{path}: desktop-file-validate failed ({result.returncode})")
    return problems


def _exec_problems(where, command, code):
    # The path comes last, after "--", so that a name beginning with "-" is
    # not taken for an option.
    if command != f"komdrop -- {code}":
        return [f"{where}: Exec is {command!r}, not 'komdrop -- {code}'"]
    return []


def check_action(path, manager, target, kom_type):
    """What is wrong with one file-manager action: the file types it is
    offered on, on one item or several selected (komdrop works them in
    turn), its label in English and Chinese, the command it starts, given
    every selected path."""
    problems = []
    try:
        entry = read_entry(path)
    except configparser.Error as error:
        return [f"{path}: {error}"]
    want_types = [kom_type] if target == "archive" else [FOLDER_TYPE]

    def labelled(section, name="Name"):
        if not re.fullmatch(r"[ -~]+", section.get(name, "")):
            problems.append(f"{path}: {name} is not an English (ASCII) text: {section.get(name)!r}")
        if section.get(f"{name}[zh_CN]") != LABELS[target]:
            problems.append(f"{path}: {name}[zh_CN] is {section.get(name + '[zh_CN]')!r}, "
                            f"not {LABELS[target]!r}")

    if manager == "Nemo":
        action = entry["Nemo Action"]
        labelled(action)
        problems += _exec_problems(path, action.get("Exec"), "%F")
        if action.get("Quote") != "double":
            problems.append(f"{path}: the path is not quoted (Quote={action.get('Quote')!r})")
        if action.get("Selection", "").lower() != "notnone":
            problems.append(f"{path}: not offered on one item or several (Selection={action.get('Selection')!r})")
        if target == "archive":
            if action.get("Mimetypes", "").rstrip(";").split(";") != want_types or "Extensions" in action:
                problems.append(f"{path}: not offered on {kom_type} alone")
        elif action.get("Extensions", "").rstrip(";").lower().split(";") != ["dir"] or "Mimetypes" in action:
            problems.append(f"{path}: not offered on folders alone (Extensions=dir;)")
    elif manager == "Dolphin":
        top = entry["Desktop Entry"]
        if top.get("MimeType", "").rstrip(";").split(";") != want_types:
            problems.append(f"{path}: MimeType is {top.get('MimeType')!r}, not {want_types}")
        if "X-KDE-RequiredNumberOfUrls" in top:
            problems.append(f"{path}: not offered on several items (X-KDE-RequiredNumberOfUrls)")
        if top.get("X-KDE-Protocols") != "file":
            problems.append(f"{path}: offered on files that are not local (X-KDE-Protocols={top.get('X-KDE-Protocols')!r})")
        names = top.get("Actions", "").rstrip(";").split(";")
        if len(names) != 1 or f"Desktop Action {names[0]}" not in entry:
            problems.append(f"{path}: Actions {top.get('Actions')!r} is not one Desktop Action of the file")
        else:
            action = entry[f"Desktop Action {names[0]}"]
            labelled(action)
            problems += _exec_problems(path, action.get("Exec"), "%F")
    else:   # the file-manager actions format
        top = entry["Desktop Entry"]
        labelled(top)
        profiles = top.get("Profiles", "").rstrip(";").split(";")
        if len(profiles) != 1 or f"X-Action-Profile {profiles[0]}" not in entry:
            problems.append(f"{path}: Profiles {top.get('Profiles')!r} is not one profile of the file")
        else:
            profile = entry[f"X-Action-Profile {profiles[0]}"]
            if profile.get("MimeTypes", "").rstrip(";").split(";") != want_types:
                problems.append(f"{path}: MimeTypes is {profile.get('MimeTypes')!r}, not {want_types}")
            if profile.get("SelectionCount") != ">0":
                problems.append(f"{path}: not offered on one item or several "
                                f"(SelectionCount={profile.get('SelectionCount')!r})")
            problems += _exec_problems(path, profile.get("Exec"), "%F")
    return problems
