#!/usr/bin/env python3
"""Fails when a source file includes a header of a layer above its own, or
when a binding file includes a library header that is not a front door.

The layer order is the fenced block under "## Layers" in docs/architecture.md:
one line per tier, lowest first; folders on one line are independent of each
other. A file belongs to the longest listed folder that contains it; it may
include headers of its own folder and of folders on lower lines only.

The front doors are named in the layout table under "## Layout" of the same
page: the row of a library folder ends with "front door: `<header>`" (or
"front doors:" and several headers, each in backticks, paths relative to
src/). A binding file (python/src/**) includes only front doors of the library.

`--doors` prints the front doors, one per line, and checks nothing else: the
build compiles each of them alone (tests/cpp/front_doors).
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
ARCHITECTURE = ROOT / "docs" / "architecture.md"
PAGE = ARCHITECTURE.relative_to(ROOT).as_posix()
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
# Library headers are included relative to src/; binding headers relative to
# the repository root ("python/src/<folder>/<file>.hpp").
SEARCH_ROOTS = {"src": ["src"], "python/src": ["", "src"]}
DOOR_MARK = re.compile(r"front doors?:(.*)$")
DOOR_NAME = re.compile(r"`([^`]+\.hpp)`")


def page_section(text, title):
    section = text.split(f"\n## {title}", 1)
    if len(section) < 2:
        sys.exit(f"check_layers: {PAGE} has no '## {title}' section")
    return section[1].split("\n## ", 1)[0]


def read_tiers(text):
    block = re.search(r"```\n(.*?)```", page_section(text, "Layers"), re.S)
    if not block:
        sys.exit("check_layers: the '## Layers' section has no fenced block")
    tiers = {}
    for tier, line in enumerate(block.group(1).splitlines()):
        for folder in line.split():
            tiers[folder.rstrip("/")] = tier
    return tiers


def read_doors(text):
    """The front doors of each library folder, as {folder: [header, ...]}."""
    doors = {}
    for line in page_section(text, "Layout").splitlines():
        cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
        if len(cells) < 2:
            continue
        folder = re.fullmatch(r"`(src/[^`]+?)/?`", cells[0])
        mark = DOOR_MARK.search(cells[-1])
        if folder and mark:
            doors[folder.group(1)] = DOOR_NAME.findall(mark.group(1))
    return doors


def owner(path, tiers):
    best = None
    for folder in tiers:
        if path == folder or path.startswith(folder + "/"):
            if best is None or len(folder) > len(best):
                best = folder
    return best


def door_problems(doors):
    problems = []
    for folder, headers in doors.items():
        if not headers:
            problems.append(f"{PAGE}: the row of {folder} names no front door header")
        for header in headers:
            if not (ROOT / "src" / header).is_file():
                problems.append(f"{PAGE}: front door {header} of {folder} does not exist")
            elif not ("src/" + header).startswith(folder + "/"):
                problems.append(f"{PAGE}: front door {header} is not in {folder}")
    return problems


def main(argv):
    text = ARCHITECTURE.read_text()
    doors = read_doors(text)
    if argv[1:] == ["--doors"]:
        for headers in doors.values():
            for header in headers:
                print(header)
        return 0
    tiers = read_tiers(text)
    door_set = {header for headers in doors.values() for header in headers}
    problems = door_problems(doors)
    unowned = []
    for top, roots in SEARCH_ROOTS.items():
        for source in sorted((ROOT / top).rglob("*")):
            if source.suffix not in (".cpp", ".hpp"):
                continue
            rel = source.relative_to(ROOT).as_posix()
            mine = owner(rel, tiers)
            if mine is None:
                unowned.append(rel)
                continue
            for included in INCLUDE.findall(source.read_text()):
                target = None
                for base in roots:
                    candidate = f"{base}/{included}" if base else included
                    if (ROOT / candidate).exists():
                        target = candidate
                        break
                if target is None:
                    continue  # a system or generated header
                theirs = owner(target, tiers)
                if theirs is None or theirs == mine:
                    continue
                if tiers[theirs] >= tiers[mine]:
                    problems.append(f"{rel}: includes {included} ({theirs} is not below {mine})")
                elif top == "python/src" and target.startswith("src/") and included not in door_set:
                    named = ", ".join(doors.get(theirs, [])) or "none"
                    problems.append(f"{rel}: includes {included}, not a front door of {theirs}"
                                    f" (its front doors: {named})")
    for path in unowned:
        problems.append(f"{path}: in no folder of the '## Layers' table")
    for line in problems:
        print(line)
    if problems:
        print(f"check_layers: {len(problems)} include(s) against the layer order or the front doors",
              file=sys.stderr)
        return 1
    print(f"check_layers: {len(tiers)} folders, includes follow the layer order; "
          f"binding files include only the {len(door_set)} front doors")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
