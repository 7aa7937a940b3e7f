"""Writes the mmJSON rendering of an mmCIF file, for the reader's tests.

    python3 tests/data/bio/make_mmjson.py 1A8O.cif > tests/data/bio/1A8O.json

One JSON object per data block ("data_" and its name), one object per
category, one array per column. Unquoted "?" and "." become null; an
unquoted token in JSON number form becomes a number (its text kept as
written); every other value becomes a string holding its unquoted text.
Save frames are not written (entries hold none).
"""

import json
import re
import sys

NUMBER = re.compile(r"-?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?$")


def tokens(text):
    """(kind, text) pairs: kind 'word' for unquoted tokens, 'text' for quoted ones."""
    lines = text.split("\n")
    i = 0
    while i < len(lines):
        line = lines[i]
        if line.startswith(";"):
            body = [line[1:]]
            i += 1
            while not lines[i].startswith(";"):
                body.append(lines[i])
                i += 1
            yield "text", "\n".join(body)
            line = lines[i][1:]
        pos = 0
        while pos < len(line):
            c = line[pos]
            if c in " \t\r":
                pos += 1
            elif c == "#":
                break
            elif c in "'\"":
                end = pos + 1
                while not (line[end] == c and (end + 1 == len(line) or line[end + 1] in " \t\r")):
                    end += 1
                yield "text", line[pos + 1:end]
                pos = end + 1
            else:
                end = pos
                while end < len(line) and line[end] not in " \t\r":
                    end += 1
                yield "word", line[pos:end]
                pos = end
        i += 1


class Number(str):
    """A CIF token in JSON number form, written as it stands."""


def cell(kind, text):
    if kind == "word" and text in ("?", "."):
        return None
    if kind == "word" and NUMBER.match(text):
        return Number(text)
    return text


def blocks(text):
    document = {}
    block = None
    stream = list(tokens(text))
    i = 0
    while i < len(stream):
        kind, word = stream[i]
        lower = word.lower() if kind == "word" else ""
        if lower.startswith("data_"):
            block = document.setdefault(word, {})
            i += 1
        elif lower == "loop_":
            i += 1
            tags = []
            while i < len(stream) and stream[i][0] == "word" and stream[i][1].startswith("_"):
                tags.append(stream[i][1])
                i += 1
            values = []
            while i < len(stream) and not (stream[i][0] == "word" and (
                    stream[i][1].startswith("_") or stream[i][1].lower() in ("loop_",)
                    or stream[i][1].lower().startswith("data_"))):
                values.append(cell(*stream[i]))
                i += 1
            for n, tag in enumerate(tags):
                category, column = tag[1:].split(".", 1)
                block.setdefault(category, {})[column] = values[n::len(tags)]
        else:
            category, column = word[1:].split(".", 1)
            block.setdefault(category, {})[column] = [cell(*stream[i + 1])]
            i += 2
    return document


def value_json(value):
    if value is None:
        return "null"
    if isinstance(value, Number):
        return str(value)
    return json.dumps(value, ensure_ascii=False)


def object_json(members, inner):
    return "{" + ",".join(json.dumps(key, ensure_ascii=False) + ":" + inner(value)
                          for key, value in members.items()) + "}"


def main():
    with open(sys.argv[1], encoding="utf-8") as source:
        document = blocks(source.read())
    column = lambda values: "[" + ",".join(value_json(v) for v in values) + "]"
    category = lambda columns: object_json(columns, column)
    block = lambda categories: object_json(categories, category)
    sys.stdout.write(object_json(document, block) + "\n")


if __name__ == "__main__":
    main()
