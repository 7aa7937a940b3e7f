"""The recipes of the README and the user's guide: the python blocks of each
section of a page, a section being a heading of level 2 or 3 and what follows
it up to the next such heading. The examples tests run them, the stub tests
type-check them."""

import pathlib
import re

ROOT = pathlib.Path(__file__).resolve().parents[2]
GUIDE = ROOT / "docs" / "guide.md"
README = ROOT / "README.md"

HEADING = re.compile(r"^(#{2,3}) (.+)$", re.M)
BLOCK = re.compile(r"^```python\n(.*?)^```$", re.M | re.S)


def sections(page):
    """(page: heading, [block text, ...]) of every section that holds a recipe."""
    text = page.read_text()
    marks = list(HEADING.finditer(text))
    found = []
    for number, mark in enumerate(marks):
        end = marks[number + 1].start() if number + 1 < len(marks) else len(text)
        blocks = BLOCK.findall(text[mark.end():end])
        if blocks:
            found.append((f"{page.name}: {mark.group(2)}", blocks))
    head = text[:marks[0].start()] if marks else text
    if BLOCK.findall(head):
        found.append((f"{page.name}: (top)", BLOCK.findall(head)))
    return found


RECIPES = sections(README) + sections(GUIDE)
