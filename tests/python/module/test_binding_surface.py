"""The module's surface (names, bases, signatures, docstrings, enum values,
tables and registry rows) is the one recorded in tests/data/binding_surface.txt.

A change that moves binding code around must leave it byte for byte the same.
A change that means to alter the surface records the new listing with
    PYTHONPATH=build/release/python python tests/python/binding_surface.py > tests/data/binding_surface.txt
and shows the difference in review."""

import difflib
import pathlib

import binding_surface

RECORDED = pathlib.Path(__file__).resolve().parents[2] / "data" / "binding_surface.txt"


def test_surface_matches_the_recorded_listing():
    recorded = RECORDED.read_text().splitlines()
    current = binding_surface.listing().splitlines()
    if recorded != current:
        diff = difflib.unified_diff(recorded, current, "recorded", "current", lineterm="", n=0)
        shown = [line[:300] for line in diff][:60]
        raise AssertionError("the module surface changed:\n" + "\n".join(shown))
