"""What the linker took into a program, from the map it wrote
(kom_record_links in CMakeLists.txt): the static libraries it took members
from and the objects it loaded, those of the build tree left out."""
import os
import re


def linked_files(map_path, build_dir):
    """{file name: full path} of every library and object from outside
    build_dir that the program holds a part of."""
    with open(map_path, encoding="utf-8", errors="replace") as f:
        lines = f.read().splitlines()
    found = {}

    def keep(path):
        # Relative paths are the build tree's own (the link runs there).
        if not os.path.isabs(path):
            return
        path = os.path.normpath(path)
        if os.path.commonpath([path, os.path.normpath(build_dir)]) == os.path.normpath(build_dir):
            return
        found[os.path.basename(path)] = path

    in_members = False
    for line in lines:
        if line.startswith("Archive member included"):
            in_members = True
            continue
        if in_members and re.match(r"^(Discarded input sections|Memory Configuration|Allocating common)", line):
            in_members = False
        if in_members:
            member = re.match(r"^(\S.*?\.a)\(.*\)", line)
            if member:
                keep(member.group(1))
            continue
        loaded = re.match(r"^LOAD (\S+\.o(bj)?)$", line)
        if loaded:
            keep(loaded.group(1))
    return found


def read_notice_table(path):
    """[(notice, phrase, [linked file names])] from the table that CMake
    writes."""
    table = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            name, phrase, linked = line.rstrip("\n").split("\t")
            table.append((name, phrase, [n for n in linked.split(";") if n]))
    return table
