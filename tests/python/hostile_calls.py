"""Hostile calls of the whole Python surface of tarvex, run in child processes.

The plan: every public class of the module (its constructor, methods, static
and class methods, properties and the slots it defines itself) and every
module function, each called with hostile arguments one position at a time,
by position and by keyword, with one argument too many and with an unknown
keyword; every property read, set to each hostile value and deleted.
Receivers are found by harvesting: from a few seed objects, zero-argument
methods and properties are called until an instance of each reachable class
is in hand, and each instance is kept as the recipe that rebuilt it, so that
every call gets a fresh receiver.

Run as a script, this file writes the plan to a file, or is a worker: it
reads the plan, runs the calls whose numbers it is given and reports each one on stdout before and
after it runs, so that the parent names the call that killed or hung it.
"""

import inspect
import itertools
import json
import math
import os
import sys
import types

MARK = "@@hostile "
LONG = os.environ.get("TARVEX_HOSTILE_LONG") == "1"


# ---------------------------------------------------------------------------
# Hostile values, each with the label a failure report prints


class Planted(Exception):
    """Raised by the hostile objects' own methods; passing it on is correct."""


class RaisingIndex:
    def __index__(self):
        raise Planted("__index__")

    def __int__(self):
        raise Planted("__int__")


class RaisingFloat:
    def __float__(self):
        raise Planted("__float__")


class RaisingStr:
    def __str__(self):
        raise Planted("__str__")

    def __repr__(self):
        raise Planted("__repr__")


class RaisingPath:
    def __fspath__(self):
        raise Planted("__fspath__")


class WrongPath:
    def __fspath__(self):
        return 5


class RaisingIter:
    def __iter__(self):
        raise Planted("__iter__")

    def __len__(self):
        return 3


class RaisingLen:
    def __len__(self):
        raise Planted("__len__")

    def __getitem__(self, index):
        raise Planted("__getitem__")

    def __iter__(self):
        raise Planted("__iter__")


class HugeLen:
    """Says it holds 2**62 items and holds none."""

    def __len__(self):
        return 2**62

    def __getitem__(self, index):
        if index >= 2**62:
            raise IndexError(index)
        return 0


class NegativeLen:
    def __len__(self):
        return -1

    def __getitem__(self, index):
        raise IndexError(index)


class Endless:
    """An iterator that never ends and has no length."""

    def __iter__(self):
        return itertools.repeat(0)


class ShiftingIndex:
    """An int-like whose value changes on every read."""

    def __init__(self):
        self.reads = 0

    def __index__(self):
        self.reads += 1
        return 0 if self.reads == 1 else 2**40


class BigStr(str):
    pass


class BadEq:
    def __eq__(self, other):
        raise Planted("__eq__")

    def __hash__(self):
        raise Planted("__hash__")


def deep_list(depth):
    value = []
    for _ in range(depth):
        value = [value]
    return value


def deep_dict(depth):
    value = {}
    for _ in range(depth):
        value = {"a": value}
    return value


def self_containing_list():
    value = []
    value.append(value)
    return value


def hostile_values():
    """(label, maker) pairs; makers build a fresh value for every call."""
    import numpy as np

    values = [
        ("None", lambda: None),
        ("True", lambda: True),
        ("0", lambda: 0),
        ("-1", lambda: -1),
        ("2**31", lambda: 2**31),
        ("2**32", lambda: 2**32),
        ("2**63", lambda: 2**63),
        ("2**64", lambda: 2**64),
        ("-2**63", lambda: -2**63),
        ("10**100", lambda: 10**100),
        ("nan", lambda: math.nan),
        ("inf", lambda: math.inf),
        ("-inf", lambda: -math.inf),
        ("1e308", lambda: 1e308),
        ("-0.5", lambda: -0.5),
        ("''", lambda: ""),
        ("'C'", lambda: "C"),
        ("'\\x00'", lambda: "C\x00C"),
        ("surrogate", lambda: "\ud800"),
        ("b'CCO'", lambda: b"CCO"),
        ("b'\\xff'", lambda: b"\xff\xfe"),
        ("bytearray", lambda: bytearray(b"CC")),
        ("memoryview", lambda: memoryview(b"CC")),
        ("str subclass", lambda: BigStr("CC")),
        ("[]", lambda: []),
        ("[None]", lambda: [None]),
        ("[-1]", lambda: [-1]),
        ("[2**64]", lambda: [2**64]),
        ("[[nan]*3]", lambda: [[math.nan] * 3]),
        ("[(0, 0, 0)]*3", lambda: [(0.0, 0.0, 0.0)] * 3),
        ("range(3)", lambda: range(3)),
        ("{}", lambda: {}),
        ("{'a': None}", lambda: {"a": None}),
        ("{None: 1}", lambda: {None: 1}),
        ("set", lambda: {1, 2}),
        ("object()", lambda: object()),
        ("type", lambda: int),
        ("lambda", lambda: (lambda *a, **k: None)),
        ("raising __index__", RaisingIndex),
        ("raising __float__", RaisingFloat),
        ("raising __str__", RaisingStr),
        ("raising __fspath__", RaisingPath),
        ("__fspath__ -> int", WrongPath),
        ("raising __iter__", RaisingIter),
        ("raising __len__", RaisingLen),
        ("__len__ 2**62", HugeLen),
        ("__len__ -1", NegativeLen),
        ("endless iterable", Endless),
        ("endless iterator", lambda: itertools.repeat(0)),
        ("shifting __index__", ShiftingIndex),
        ("raising __eq__", BadEq),
        ("deep list", lambda: deep_list(10_000)),
        ("deep dict", lambda: deep_dict(10_000)),
        ("self-containing list", self_containing_list),
        ("np.float64(nan)", lambda: np.float64("nan")),
        ("np.int64(-1)", lambda: np.int64(-1)),
        ("np.uint64(2**64-1)", lambda: np.uint64(2**64 - 1)),
        ("np.bool_", lambda: np.bool_(True)),
        ("np.zeros((3, 2))", lambda: np.zeros((3, 2))),
        ("np.zeros((0, 3))", lambda: np.zeros((0, 3))),
        ("np.zeros((2, 2, 2))", lambda: np.zeros((2, 2, 2))),
        ("object array", lambda: np.array([[1, None, "a"]], dtype=object)),
        ("reversed >f8", lambda: np.zeros((3, 3), dtype=">f8")[::-1]),
        ("nan array", lambda: np.full((3, 3), np.nan)),
    ]
    if LONG:
        values += [
            ("2**64-1", lambda: 2**64 - 1),
            ("-2**64", lambda: -2**64),
            ("1.5", lambda: 1.5),
            ("'C'*100000", lambda: "C" * 100_000),
            ("'['*100000", lambda: "[" * 100_000),
            ("'('*100000", lambda: "C(" * 50_000),
            ("b'C'*100000", lambda: b"C" * 100_000),
            ("deep list 100000", lambda: deep_list(100_000)),
            ("deep tuple", lambda: _deep_tuple(10_000)),
            ("[2**31]*3", lambda: [2**31] * 3),
            ("[-2**63]", lambda: [-2**63]),
            ("[raising __index__]", lambda: [RaisingIndex()]),
            ("[raising __float__]*3", lambda: [RaisingFloat()] * 3),
            ("[[raising __float__]*3]", lambda: [[RaisingFloat()] * 3]),
            ("[endless]", lambda: [itertools.repeat(0)]),
            ("[None]*3", lambda: [None] * 3),
            ("np.empty(0)", lambda: np.empty(0)),
            ("np.zeros((3, 3), int8)", lambda: np.zeros((3, 3), dtype=np.int8)),
            ("np.ones(10**7, bool)", lambda: np.ones(10**7, dtype=bool)),
            ("complex", lambda: 1j),
            ("Ellipsis", lambda: ...),
            ("frozenset", lambda: frozenset({"C"})),
            ("generator", lambda: (i for i in range(3))),
        ]
    return values


def _deep_tuple(depth):
    value = ()
    for _ in range(depth):
        value = (value,)
    return value


# The values that fill the other positions of a call while one position takes
# a hostile value, and that the harvest tries on methods that need arguments.
def plausible_values():
    return [0, 1, "C", True, 2, "c1ccccc1O", [0, 1], 0.5]


# ---------------------------------------------------------------------------
# The surface


def module():
    import tarvex

    return tarvex


def public_classes(tarvex):
    names = sorted(set(getattr(tarvex, "__all__", [])) | set(dir(tarvex)))
    classes = []
    for name in names:
        if name.startswith("__"):
            continue
        value = getattr(tarvex, name, None)
        if inspect.isclass(value) and not issubclass(value, BaseException):
            classes.append((name, value))
    return classes


def module_functions(tarvex):
    names = sorted(set(getattr(tarvex, "__all__", [])) | set(dir(tarvex)))
    functions = []
    for name in names:
        if name.startswith("__"):
            continue
        value = getattr(tarvex, name, None)
        if callable(value) and not inspect.isclass(value):
            functions.append((name, value))
    return functions


# The dunder slots a class defines itself and that take arguments worth
# attacking; the rest (repr, hash, dealloc, ...) are called without any.
SLOTS_WITH_ARGUMENTS = {
    "__init__", "__new__", "__call__", "__getitem__", "__setitem__", "__delitem__",
    "__contains__", "__eq__", "__ne__", "__lt__", "__le__", "__gt__", "__ge__",
    "__setstate__", "__reduce_ex__", "__deepcopy__", "__format__", "__add__", "__sub__",
    "__mul__", "__and__", "__or__", "__xor__", "__iadd__", "__isub__", "__iand__",
    "__ior__", "__ixor__", "__radd__", "__rsub__", "__rand__", "__ror__", "__rxor__",
    "__truediv__", "__floordiv__", "__mod__", "__pow__", "__lshift__", "__rshift__",
    "__setattr__", "__getattribute__", "__delattr__", "__class_getitem__",
}
SLOTS_WITHOUT_ARGUMENTS = {
    "__repr__", "__str__", "__hash__", "__len__", "__iter__", "__next__", "__bool__",
    "__int__", "__float__", "__index__", "__reduce__", "__copy__", "__getstate__",
    "__neg__", "__invert__", "__abs__", "__sizeof__", "__dir__", "__reversed__",
}
NOT_CALLED = {"__init_subclass__", "__subclasshook__", "__class__", "__doc__", "__module__",
              "__dict__", "__weakref__", "__slots__", "__qualname__", "__name__", "__del__",
              "__text_signature__", "__annotations__", "__dictoffset__", "__basicsize__",
              "__itemsize__", "__weakrefoffset__", "__flags__", "__mro__", "__bases__",
              "__base__", "__abstractmethods__", "__match_args__", "__orig_bases__",
              "__parameters__", "__firstlineno__", "__static_attributes__", "__type_params__"}


C_SLOT_TYPES = (types.WrapperDescriptorType, types.BuiltinFunctionType,
                types.MethodDescriptorType, types.ClassMethodDescriptorType)


def members(cls):
    """(name, kind) of what the class itself defines: 'property', 'method',
    'static' (static and class methods, called on the class) or 'slot'."""
    found = []
    for name in sorted(vars(cls)):
        if name in NOT_CALLED:
            continue
        raw = vars(cls)[name]
        if name.startswith("__") and name.endswith("__"):
            # Only slots of the module's own C code: those of Python's enum
            # and named-tuple classes are the interpreter's.
            if (name in SLOTS_WITH_ARGUMENTS or name in SLOTS_WITHOUT_ARGUMENTS) and isinstance(
                    raw, C_SLOT_TYPES):
                found.append((name, "slot"))
            continue
        # Private names count only where the module's own C code defines them
        # (`_configuration_replace`); those of Python's enum machinery and
        # of helper code written in Python are not the binding's surface.
        if name.startswith("_") and not isinstance(
                raw, (types.GetSetDescriptorType, types.MemberDescriptorType,
                      types.MethodDescriptorType, types.BuiltinMethodType,
                      types.ClassMethodDescriptorType)):
            continue
        if isinstance(raw, (property, types.GetSetDescriptorType, types.MemberDescriptorType)):
            found.append((name, "property"))
        elif isinstance(raw, (staticmethod, classmethod, types.BuiltinMethodType,
                              types.ClassMethodDescriptorType)):
            found.append((name, "static"))
        elif callable(raw):
            found.append((name, "method"))
    return found


def parameter_names(function):
    """Parameter names from the signature (without self), or None."""
    try:
        signature = inspect.signature(function)
    except (TypeError, ValueError):
        return None
    return [p.name for p in signature.parameters.values()
            if p.kind not in (p.VAR_KEYWORD, p.VAR_POSITIONAL)]


# ---------------------------------------------------------------------------
# Harvest: one receiver per class, each with the recipe that rebuilds it.
# A recipe is a tuple of steps from a seed: ("seed", i), ("attr", name),
# ("call", name, argument indices into plausible_values()), ("item", i).


def seeds(tarvex):
    made = []

    def seed(label, maker):
        made.append((label, maker))

    molecule = lambda: tarvex.Molecule.from_smiles("C[C@H](N)C(=O)[O-].[Na+]")
    seed("Molecule.from_smiles", molecule)
    seed("Molecule.new", lambda: tarvex.Molecule.new())
    seed("aromatic Molecule", lambda: tarvex.Molecule.from_smiles("c1ccccc1/C=C/Cl"))
    seed("MoleculeBuilder", lambda: molecule().to_builder())
    seed("Reaction", lambda: tarvex.parse_smirks("[C:1](=[O:2])[OH].[N;!H0:3]>CO>[C:1](=[O:2])[N:3]"))
    seed("BioStructure.from_pdb", lambda: tarvex.BioStructure.from_pdb(
        "ATOM      1  CA  ALA A   1       1.000   2.000   3.000  1.00 10.00           C\n"
        "HETATM    2  O   HOH W   1       4.000   5.000   6.000  1.00 10.00           O\nEND\n"))
    seed("Protein.from_pdb", lambda: tarvex.Protein.from_pdb(
        "ATOM      1  CA  ALA A   1       1.000   2.000   3.000  1.00 10.00           C\nEND\n"))
    seed("BioSelection.from_cid", lambda: tarvex.BioSelection.from_cid("/1/A/1-5/CA[C]:A;q>0.5"))
    seed("LigandRef", lambda: tarvex.LigandRef(3))
    return made


def _attempts(tarvex, value, name):
    attribute = getattr(value, name)
    if not callable(attribute) or inspect.isclass(attribute):
        yield ("attr", name), lambda: attribute
        return
    yield ("call", name, ()), lambda: attribute()
    for index in range(len(plausible_values())):
        yield ("call", name, (index,)), lambda index=index: attribute(plausible_values()[index])


def _is_module_object(value):
    return type(value).__module__ == "tarvex" and not isinstance(value, BaseException)


DESTRUCTIVE_WORDS = ("write", "save", "to_file", "dump")


def harvest(tarvex):
    """{class name: recipe}."""
    found = {}
    queue = []
    for index, (label, maker) in enumerate(seeds(tarvex)):
        try:
            value = maker()
        except Exception:
            continue
        key = type(value).__name__
        recipe = (("seed", index),)
        if key not in found:
            found[key] = recipe
        queue.append((value, recipe))
    for _name, cls in public_classes(tarvex):
        for name in ("new", "default", "defaults"):
            maker = getattr(cls, name, None)
            if callable(maker):
                try:
                    value = maker()
                except Exception:
                    continue
                recipe = (("class", cls.__name__), ("call", name, ()))
                if _is_module_object(value) and type(value).__name__ not in found:
                    found[type(value).__name__] = recipe
                    queue.append((value, recipe))
        try:
            value = cls()
        except Exception:
            continue
        recipe = (("class", cls.__name__), ("construct",))
        if _is_module_object(value) and type(value).__name__ not in found:
            found[type(value).__name__] = recipe
            queue.append((value, recipe))
    depth = 0
    while queue and depth < 3:
        depth += 1
        next_queue = []
        for value, recipe in queue:
            for name in sorted(dir(value)):
                if name.startswith("_") or any(w in name for w in DESTRUCTIVE_WORDS):
                    continue
                try:
                    attempts = list(_attempts(tarvex, value, name))
                except Exception:
                    continue
                for step, run in attempts:
                    try:
                        result = run()
                    except Exception:
                        continue
                    for sub_step, item in _items(result):
                        if not _is_module_object(item) or inspect.isclass(item):
                            continue
                        key = type(item).__name__
                        if key in found:
                            continue
                        item_recipe = recipe + (step,) + sub_step
                        found[key] = item_recipe
                        next_queue.append((item, item_recipe))
                    break
        queue = next_queue
    return found


def _items(result):
    yield (), result
    if isinstance(result, (list, tuple)):
        for index, item in enumerate(result[:4]):
            yield (("item", index),), item
            if isinstance(item, (list, tuple)) and item:
                yield (("item", index), ("item", 0)), item[0]
    elif isinstance(result, dict):
        for index, key in enumerate(list(result)[:4]):
            yield (("key", key),), result[key]


def rebuild(tarvex, recipe):
    value = None
    for step in recipe:
        if step[0] == "seed":
            value = seeds(tarvex)[step[1]][1]()
        elif step[0] == "class":
            value = getattr(tarvex, step[1])
        elif step[0] == "construct":
            value = value()
        elif step[0] == "attr":
            value = getattr(value, step[1])
        elif step[0] == "call":
            arguments = [plausible_values()[i] for i in step[2]]
            value = getattr(value, step[1])(*arguments)
        elif step[0] == "item":
            value = value[step[1]]
        elif step[0] == "key":
            value = value[step[1]]
    return value


# ---------------------------------------------------------------------------
# The plan: a list of call descriptions, the same in every process.
# Each is (receiver, member, kind, form, payload):
#   receiver: ("class", name), ("instance", name) or ("module",)
#   form: "positional" (payload: list of value labels or filler indices),
#         "keyword" (payload: [name, value label]), "get", "set" (label), "delete"


def plan():
    tarvex = module()
    labels = [label for label, _ in hostile_values()]
    recipes = harvest(tarvex)
    calls = []

    def argument_forms(receiver, member, kind, names):
        count = len(names) if names is not None else 2
        calls.append((receiver, member, kind, "positional", []))
        for position in range(max(count, 1)):
            for label in labels:
                payload = [["filler", 0]] * max(count, 1)
                payload = payload[:position] + [["hostile", label]] + payload[position + 1:]
                calls.append((receiver, member, kind, "positional", payload))
                if position == 0 and count > 1:
                    calls.append((receiver, member, kind, "positional",
                                  [["hostile", label]] * count))
        if names:
            for name in names:
                for label in labels:
                    calls.append((receiver, member, kind, "keyword", [name, label]))
        extra = [["filler", 0]] * (count + 1)
        calls.append((receiver, member, kind, "positional", extra))
        calls.append((receiver, member, kind, "keyword", ["no_such_parameter", "0"]))

    for name, function in module_functions(tarvex):
        argument_forms(("module",), name, "function", parameter_names(function))
    # Instances made by __new__ alone (no initialiser ran), each member used
    # once: their value must still be a valid one, or the call refused.
    for class_name, cls in public_classes(tarvex):
        for maker in ("type", "object"):
            receiver = ("bare", class_name, maker)
            calls.append((receiver, "", "bare", "make", None))
            for member, kind in members(cls):
                if kind == "property":
                    calls.append((receiver, member, kind, "get", None))
                elif kind == "method" or (kind == "slot" and member in SLOTS_WITHOUT_ARGUMENTS):
                    calls.append((receiver, member, kind, "positional", []))
    for class_name, cls in public_classes(tarvex):
        instance = class_name in recipes
        argument_forms(("class", class_name), "", "construct", parameter_names(cls))
        for member, kind in members(cls):
            if kind == "property":
                if not instance:
                    continue
                receiver = ("instance", class_name)
                calls.append((receiver, member, kind, "get", None))
                for label in labels:
                    calls.append((receiver, member, kind, "set", label))
                calls.append((receiver, member, kind, "delete", None))
                continue
            if kind == "static":
                receiver = ("class", class_name)
                function = getattr(cls, member)
            elif instance:
                receiver = ("instance", class_name)
                function = getattr(cls, member)
            elif kind == "slot" and member in ("__new__",):
                receiver = ("class", class_name)
                function = getattr(cls, member)
            else:
                continue
            names = parameter_names(function)
            if names and names[0] in ("self", "cls", "type", "$self", "$cls", "$type"):
                names = names[1:]
            if kind == "slot" and member in SLOTS_WITHOUT_ARGUMENTS:
                calls.append((receiver, member, kind, "positional", []))
                continue
            argument_forms(receiver, member, kind, names)
    return calls, recipes


def describe(call):
    receiver, member, kind, form, payload = call
    if receiver[0] == "bare":
        target = f"{receiver[2]}.__new__({receiver[1]})" + (f".{member}" if member else "")
        if form == "make":
            return target
    elif receiver[0] == "module":
        target = f"tarvex.{member}"
    elif kind == "construct":
        target = receiver[1]
    else:
        target = f"{receiver[1]}.{member}"
    if form == "get":
        return f"{target} (get)"
    if form == "set":
        return f"{target} = {payload}"
    if form == "delete":
        return f"del {target}"
    if form == "keyword":
        return f"{target}({payload[0]}={payload[1]})"
    shown = [p[1] if p[0] == "hostile" else "0" for p in payload]
    return f"{target}({', '.join(shown)})"


# ---------------------------------------------------------------------------
# Running one call and judging what it raised


ALLOWED = (TypeError, ValueError, OverflowError, MemoryError, IndexError, KeyError, OSError,
           Planted)


ATTRIBUTE_SLOTS = ("__setattr__", "__delattr__", "__getattribute__")


DEEP = ("deep list", "deep dict", "deep tuple", "deep list 100000", "self-containing list")


def verdict(error, form, member="", deep=False):
    """None when the error is a typed one, else what is wrong with it."""
    chain, seen = [], set()
    current = error
    while current is not None and id(current) not in seen:
        seen.add(id(current))
        chain.append(current)
        current = current.__cause__ or current.__context__
    for link in chain:
        if isinstance(link, SystemError):
            return f"SystemError in chain: {link!r}"
    if type(error).__module__ == "tarvex":
        return None
    if isinstance(error, ALLOWED):
        return None
    if isinstance(error, RuntimeError) and str(error) in ("Already borrowed",
                                                        "Already mutably borrowed"):
        return None
    # The interpreter's own answer to a structure deeper than its recursion
    # limit (met by the repr of a message or of a named tuple holding it).
    if isinstance(error, RecursionError) and deep:
        return None
    if isinstance(error, AttributeError) and (form in ("set", "delete") or
                                              member in ATTRIBUTE_SLOTS):
        return None
    return f"untyped {type(error).__name__}: {str(error)[:200]}"


def hostile_labels(call):
    """The labels of the hostile values a call passes."""
    _receiver, _member, _kind, form, payload = call
    if form == "set":
        return [payload]
    if form == "keyword":
        return [payload[1]]
    if form == "positional":
        return [entry[1] for entry in payload if entry[0] == "hostile"]
    return []


def deep_arguments(call):
    return any(label in DEEP for label in hostile_labels(call))


def value_of(tarvex, makers, entry, filler_pool):
    if entry[0] == "hostile":
        return makers[entry[1]]()
    return filler_pool[entry[1]]


def run_call(tarvex, makers, recipes, call):
    receiver, member, kind, form, payload = call
    if receiver[0] == "module":
        target = tarvex
    elif receiver[0] == "bare":
        cls = getattr(tarvex, receiver[1])
        target = cls.__new__(cls) if receiver[2] == "type" else object.__new__(cls)
        if form == "make":
            repr(target)
            return
    elif receiver[0] == "class":
        target = getattr(tarvex, receiver[1])
    else:
        target = rebuild(tarvex, recipes[receiver[1]])
    if form == "get":
        getattr(target, member)
        return
    if form == "set":
        setattr(target, member, makers[payload]())
        return
    if form == "delete":
        delattr(target, member)
        return
    function = target if kind == "construct" else getattr(target, member)
    filler = plausible_values()
    if form == "keyword":
        value = makers[payload[1]]() if payload[1] in makers else int(payload[1])
        result = function(**{payload[0]: value})
    else:
        result = function(*[value_of(tarvex, makers, entry, filler) for entry in payload])
    # A result must be a usable object: its repr is the cheapest use.
    try:
        repr(result)
    except Exception as error:
        if verdict(error, form, member, deep_arguments(call)) is not None:
            raise


def work(plan_file, indices):
    import resource

    if "libasan" not in os.environ.get("LD_PRELOAD", ""):
        limit = 3 * 2**30
        resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
    sys.setrecursionlimit(10_000)
    tarvex = module()
    makers = dict(hostile_values())
    with open(plan_file) as handle:
        found = json.load(handle)
    calls, recipes = found["calls"], found["recipes"]
    out = sys.__stdout__
    for index in indices:
        call = calls[index]
        out.write(f"{MARK}start {index}\n")
        out.flush()
        problem = None
        try:
            run_call(tarvex, makers, recipes, call)
        except BaseException as error:  # noqa: BLE001 - judged below
            if isinstance(error, (KeyboardInterrupt, SystemExit)):
                problem = f"untyped {type(error).__name__}"
            else:
                problem = verdict(error, call[3], call[1], deep_arguments(call))
        out.write(f"{MARK}done {index} {json.dumps(problem)}\n")
        out.flush()


def main():
    if sys.argv[1] == "plan":
        calls, recipes = plan()
        with open(sys.argv[2], "w") as handle:
            json.dump({"calls": calls, "descriptions": [describe(c) for c in calls],
                       "recipes": recipes}, handle)
        return
    with open(sys.argv[2]) as handle:
        work(sys.argv[1], json.load(handle))


if __name__ == "__main__":
    main()
