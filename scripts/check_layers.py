#!/usr/bin/env python3
"""Fails when a source file includes a header of a layer above its own.

The layer order is the fenced block under "## Layers" in README.md: one line
per tier, lowest first; folders on one line are independent of each other. A
file belongs to the longest listed folder that contains it; it may include
headers of its own folder and of folders on lower lines only.
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
# Library headers are included relative to src/; binding headers relative to
# the repository root ("python/src/<folder>/<file>.hpp").
SEARCH_ROOTS = {"src": ["src"], "python/src": ["", "src"]}


def read_tiers():
    text = (ROOT / "README.md").read_text()
    section = text.split("\n## Layers", 1)
    if len(section) < 2:
        sys.exit("check_layers: README.md has no '## Layers' section")
    block = re.search(r"```\n(.*?)```", section[1], re.S)
    if not block:
        sys.exit("check_layers: the '## Layers' section has no fenced block")
    tiers = {}
    for tier, line in enumerate(block.group(1).splitlines()):
        for folder in line.split():
            tiers[folder.rstrip("/")] = tier
    return tiers


def owner(path, tiers):
    best = None
    for folder in tiers:
        if path == folder or path.startswith(folder + "/"):
            if best is None or len(folder) > len(best):
                best = folder
    return best


def main():
    tiers = read_tiers()
    problems = []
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
    for path in unowned:
        problems.append(f"{path}: in no folder of the '## Layers' table")
    for line in problems:
        print(line)
    if problems:
        print(f"check_layers: {len(problems)} include(s) against the layer order", file=sys.stderr)
        return 1
    print(f"check_layers: {len(tiers)} folders, includes follow the layer order")
    return 0


if __name__ == "__main__":
    sys.exit(main())
