"""The argument rows of the return tables (`Class.method(parameter)  type`)
say what the binding's conversion of that argument takes, and the module is
held to them. For every parameter such a row types, the callable is called
with valid arguments built from the stub's own declarations and, for that
parameter, first with a value of each type the stub declares for it (its
conversion must take each: no TypeError naming it), then with values of
clearly other types (its conversion must refuse each with a TypeError whose
note names it, "while processing '<parameter>'"). Since the other arguments
are the ones the first calls passed with, a refusal in the second calls is
that parameter's."""

import ast
import copy
import enum
import inspect
import types

import numpy
import pytest

import hostile_calls
import stub_reading
import tarvex

# Callables whose argument rows no conversion of the binding stands behind.
UNREACHED = {
    "BatchValidationError.__init__": "an exception class written in Python, which stores what it is given",
    "ResidueCodeParseError.__init__": "an exception class written in Python, which stores what it is given",
    "_configuration_declarations": "the stub writer's own pass, written in Python",
}
# Parameters whose conversion takes any object: the row says what is of use.
TAKES_ANY = {
    "SdfDataset.open(index)": "a value that is not a string is ignored, as if None had been given",
    "StereoisomerRandomSource.from_random_bits(value)":
        "the callable is called when bits are drawn; what cannot be called fails then",
    "Molecule.enumerate_stereoisomers_with_random_bits(callback)":
        "the callable is called when bits are drawn; what cannot be called fails then",
}
# Conversions whose refusal carries no argument note, besides those of enum
# arguments (given by member, name or code) and of the operand of a special
# method, which the interpreter's own syntax passes without a name.
UNNOTED = {
    "collections.abc.Sequence[collections.abc.Sequence[builtins.float]] | numpy.typing.NDArray[numpy.float64]":
        "the coordinate-array extraction names the coordinates in its own message",
}
UNNOTED_PARAMETERS = {
    "canonical_tautomer_from_molecules(molecules)": "the iteration's errors are raised as they are",
    "canonical_tautomer_from_molecules_with_params(molecules)": "the iteration's errors are raised as they are",
    "MoleculeBatch.from_records(records)": "the record check refuses in its own words",
}


# ---------------------------------------------------------------------------
# What an annotation admits


def _union(members):
    union = members[0]
    for member in members[1:]:
        union = ast.BinOp(union, ast.BitOr(), member)
    return union


def _head(node):
    return ast.unparse(node.value if isinstance(node, ast.Subscript) else node)


def _items(node):
    """The type arguments of a subscripted annotation."""
    return list(node.slice.elts) if isinstance(node.slice, ast.Tuple) else [node.slice]


_ITERABLES = {"typing.Sequence", "collections.abc.Sequence", "typing.Iterable",
              "collections.abc.Iterable", "builtins.list"}
_SCALARS = {"builtins.int": int, "builtins.float": (int, float), "builtins.bool": bool,
            "builtins.str": str, "builtins.bytes": bytes, "builtins.slice": slice,
            "types.ModuleType": types.ModuleType, "builtins.object": object}
_CALLABLES = ("typing.Callable", "collections.abc.Callable")


def _class(name):
    value = getattr(tarvex, name, None)
    return value if isinstance(value, type) else None


def _is_enum(node):
    return stub_reading.is_enum_class(_class(_head(node)))


def _admits(node, value):
    """Whether a type checker admits value for the annotation, or would for
    another value of its type (a Literal admits every text); True where it
    cannot be told, so that such a value is never taken for a wrong one."""
    members = stub_reading.members(node)
    if len(members) > 1:
        return any(_admits(member, value) for member in members)
    if isinstance(node, ast.Constant):
        return value is None
    head = _head(node)
    if head in _SCALARS:
        return isinstance(value, _SCALARS[head])
    if head == "typing.SupportsIndex":
        return hasattr(type(value), "__index__")
    if head == "os.PathLike":
        return hasattr(type(value), "__fspath__")
    if head == "typing.Literal":
        return any(type(value) is type(item.value) for item in _items(node))
    if head in _ITERABLES:
        if not isinstance(value, list if head == "builtins.list" else (list, tuple, str, bytes)):
            return False
        return all(_admits(_items(node)[0], item) for item in value)
    if head == "builtins.tuple":
        return isinstance(value, tuple)
    if head in ("typing.Mapping", "collections.abc.Mapping"):
        return isinstance(value, dict)
    if head in _CALLABLES:
        return callable(value)
    if head == "numpy.typing.NDArray":
        return isinstance(value, numpy.ndarray)
    cls = _class(head)
    return isinstance(value, cls) if cls is not None else True


def _spoiled(value):
    """value with every item that is no sequence replaced by an object()."""
    if isinstance(value, (list, tuple)):
        return type(value)(_spoiled(item) for item in value)
    return object()


# ---------------------------------------------------------------------------
# Values of the declared types


class Samples:
    """Makers of valid values for the stub's annotations: a few fixtures, the
    members of the enum classes, for the other classes of the module an
    instance the shared harvest of hostile_calls reaches or one that a
    constructor or factory the stub declares gives."""

    def __init__(self, folder, declarations):
        self.folder = folder
        self.declarations = declarations
        # The calls of the sample callables with another count of arguments
        # than their annotation declares.
        self.miscalls = []
        # One stereocentre left open, so that an enumeration of two
        # stereoisomers where one is allowed draws random bits.
        embedded = tarvex.Molecule.from_smiles("OC(F)C=O").with_hydrogens().with_3d_conformers(
            1, tarvex.EmbedParams(random_seed=7))
        self.atoms = embedded.num_atoms()
        self.sdf_text = embedded.to_sdf()
        (folder / "fixture.sdf").write_text(self.sdf_text * 2)
        fixture = str(folder / "fixture.sdf")
        pdb = ("ATOM      1  N   ALA A   1       0.000   0.000   0.000  1.00 10.00           N\n"
               "ATOM      2  CA  ALA A   1       1.458   0.000   0.000  1.00 10.00           C\n"
               "ATOM      3  C   ALA A   1       2.009   1.420   0.000  1.00 10.00           C\n"
               "END\n")
        # A scorer is shown each candidate of a tautomer choice.
        views = []
        tarvex.Molecule.from_smiles("OC=C").canonical_tautomer(
            scorer=lambda view: views.append(view.to_owned()) or 0)
        self.fixtures = {
            "Molecule": lambda: copy.copy(embedded),
            "MoleculeBatch": lambda: tarvex.MoleculeBatch.from_records([embedded, embedded], "keep"),
            "QueryGraph": lambda: tarvex.parse_smarts("[#6]"),
            "Reaction": lambda: tarvex.parse_smirks("[C:1][OH:2]>>[C:1][O:2]C"),
            "BioStructure": lambda: tarvex.BioStructure.from_pdb(pdb),
            "Protein": lambda: tarvex.Protein.from_pdb(pdb),
            "SdfDataset": lambda: tarvex.SdfDataset.open(fixture),
            "SdfReader": lambda: tarvex.SdfReader.open(fixture),
            "SdfRecordStream": lambda: tarvex.SdfRecordStream.open(fixture),
            "MoleculeBuilder": lambda: embedded.to_builder(),
            "MolecularForceField": lambda: embedded.mmff_force_field(),
            "TautomerEnumeration": lambda: tarvex.Molecule.from_smiles("OC=C").enumerate_tautomers(),
            "TautomerMoleculeView": lambda: views[0],
            "StereoisomerOptions": lambda: tarvex.StereoisomerOptions(max_isomers=1),
            "StereoGroup": lambda: tarvex.Molecule.from_smiles("C[C@H](O)F |o1:1|").topology().stereo_groups[0],
            "BatchError": lambda: tarvex.MoleculeBatch.from_smiles_list(["?"], errors="keep").errors()[0],
        }
        self.recipes = hostile_calls.harvest(tarvex)
        self.made = {}

    def instance(self, name):
        """A maker of an instance of the module's class `name`, or None."""
        if name not in self.made:
            self.made[name] = None  # while it is being found: no cycle through itself
            self.made[name] = self._instance(name)
        return self.made[name]

    def _instance(self, name):
        if name in self.fixtures:
            return self.fixtures[name]
        cls = _class(name)
        if cls is None:
            return None
        if issubclass(cls, enum.Enum):
            member = next(iter(cls))
            return lambda: member
        constants = [value for _, value in sorted(vars(cls).items()) if type(value) is cls]
        if constants:
            return lambda: constants[0]
        if name in self.recipes:
            return lambda: hostile_calls.rebuild(tarvex, self.recipes[name])
        for maker in self._factories(name):
            try:
                if isinstance(maker(), cls):
                    return maker
            except Exception:  # noqa: BLE001 - the next factory is tried
                continue
        return None

    def _factories(self, name):
        """Makers calling each constructor, static method or function the stub
        declares to give a `name`, with sample values for what it requires."""
        for callable_name, forms in self.declarations.items():
            owner, _, member = callable_name.rpartition(".")
            for function, on in forms:
                result = ast.unparse(function.returns) if function.returns else ""
                if result.removesuffix(" | None") != name and not (owner == name and result.endswith("Self")):
                    continue
                target = _target(self, callable_name, on)
                arguments = _required(self, function, on)
                if target is not None and arguments is not None:
                    yield lambda target=target, arguments=arguments: target()(
                        *[maker() for maker in arguments])

    def path(self):
        target = self.folder / "probe.sdf"
        target.write_text(self.sdf_text)
        return target

    def of(self, node):
        """Makers of values the annotation admits, a few per member of its
        union (an int for a float, a tuple for a sequence ...), the first the
        one a call is best given; None when a member is beyond them."""
        members = stub_reading.members(node)
        # A text that stands for a path names a file.
        paths = any(_head(member) == "os.PathLike" for member in members)
        found = []
        for member in members:
            made = [lambda: str(self.path())] if paths and _head(member) == "builtins.str" else self._member(member)
            if made is None:
                return None
            found += made
        if any(_head(member) == "numpy.typing.NDArray" for member in members):
            # An array beside sequences of numbers has their shapes.
            shapes = [maker for maker in found if isinstance(maker(), list)]
            found += [lambda maker=maker: numpy.asarray(maker(), dtype=numpy.float64) for maker in shapes]
        return found

    def _member(self, node):
        if isinstance(node, ast.Constant):
            return [lambda: None] if node.value is None else None
        head = _head(node)
        simple = {"builtins.int": [lambda: 1], "typing.SupportsIndex": [lambda: 1, lambda: numpy.int64(1)],
                  "builtins.float": [lambda: 1.0, lambda: 1], "builtins.bool": [lambda: True],
                  "builtins.str": [lambda: "C"], "builtins.bytes": [lambda: b"C"],
                  "builtins.slice": [lambda: slice(0, 1)], "types.ModuleType": [lambda: tarvex],
                  "builtins.object": [object], "os.PathLike": [self.path],
                  "typing.Mapping": [dict], "collections.abc.Mapping": [dict],
                  "numpy.typing.NDArray": []}
        if head in simple:
            return simple[head]
        if head == "typing.Literal":
            return [lambda value=item.value: value for item in _items(node)]
        if head in _ITERABLES:
            return self._sequence(head, _items(node)[0])
        if head == "builtins.tuple":
            parts = [self.of(item) for item in _items(node)]
            return None if not all(parts) else [lambda: tuple(part[0]() for part in parts)]
        if head in _CALLABLES:
            return self._callable(node)
        maker = self.instance(head)
        return [maker] if maker else None

    def _sequence(self, head, item):
        inner = self.of(item)
        if not inner:
            return None
        # Points of two or three numbers, three points or one an atom: the
        # call takes one of them whole, which the wrong values then copy.
        numbers = _admits(item, 1.0) or _admits(item, [1.0])
        counts = sorted({2, 3, self.atoms}) if numbers else [1]
        forms = [lambda count=count, made=made: [made() for _ in range(count)]
                 for count in counts for made in inner]
        first = inner[0]
        if head != "builtins.list":
            forms.append(lambda: tuple(first() for _ in range(counts[0])))
        if "Iterable" in head:
            forms.append(lambda: iter([first() for _ in range(counts[0])]))
        return forms

    def _callable(self, node):
        parameters, result = _items(node)
        made = self.of(result)
        if not made:
            return None
        count = None if isinstance(parameters, ast.Constant) else len(parameters.elts)

        def maker():
            def sample(*arguments):
                if count is not None and len(arguments) != count:
                    self.miscalls.append(f"called with {len(arguments)} arguments, declared {count}")
                    raise TypeError(f"takes {count} arguments ({len(arguments)} given)")
                return made[0]()
            return sample
        return [maker]


# Values of clearly other types, each given where the declared type does not admit it.
WRONG = [("object()", object), ("1", lambda: 1), ("1.5", lambda: 1.5), ("'x'", lambda: "x")]


# ---------------------------------------------------------------------------
# The callables the rows name, as the stub declares them


def _target(samples, name, on):
    """A maker of the callable `name` itself (bound to a fresh receiver for a method)."""
    owner, _, member = name.rpartition(".")
    if on == "module":
        return lambda: getattr(tarvex, member)
    cls = getattr(tarvex, owner)
    if member in ("__new__", "__init__"):
        return lambda: cls
    if on == "class":
        return lambda: getattr(cls, member)
    receiver = samples.instance(owner)
    return None if receiver is None else lambda: getattr(receiver(), member)


def _required(samples, function, on):
    """Makers of the positional arguments a declaration requires, or None."""
    positional, keywords = stub_reading.parameters(function, on)
    if any(required for _, _, required in keywords):
        return None
    makers = []
    for _, annotation, required in positional:
        if required:
            made = samples.of(annotation)
            if not made:
                return None
            makers.append(made[0])
    return makers


def _argument_rows():
    """{callable name: [parameter]} of the argument and overload rows."""
    rows = stub_reading.writer().read_return_tables(tarvex, stub_reading.RETURN_TABLES)
    found = {}
    for name in rows:
        head, bracket, parameter = name.partition("(")
        if bracket:
            parameter = parameter.removesuffix(")").partition(":")[0]
            if parameter not in found.setdefault(head, []):
                found[head].append(parameter)
    return found


def _chain(error):
    while error is not None:
        yield error
        error = error.__cause__ or error.__context__


def _notes(error):
    return [note for link in _chain(error) for note in getattr(link, "__notes__", [])]


# The module's own errors for a malformed argument, which the persistent force
# field raises in place of the conversion's TypeError (kept as their cause):
# their kind names the argument.
ARGUMENT_ERRORS = ("invalid persistent force field input",)


def _refused(error):
    """Whether an error is a conversion's refusal of an argument."""
    return isinstance(error, TypeError) or \
        type(error).__module__ == "tarvex" and str(error).endswith(ARGUMENT_ERRORS)


def _special(name):
    """Whether a callable is a special method whose operand the interpreter's
    syntax passes (a subscript), which a note may name otherwise."""
    member = name.rpartition(".")[2]
    return member.startswith("__") and member not in ("__new__", "__init__")


class Probe:
    """The calls of one callable for one parameter an argument row types."""

    def __init__(self, samples, name, forms, parameter):
        self.samples = samples
        self.name = name
        self.parameter = parameter
        self.where = f"{name}({parameter})"
        self.note = f"while processing '{parameter}'"
        self.holding = [(function, on) for function, on in forms
                        if parameter in [name for name, _, _ in sum(stub_reading.parameters(function, on), [])]]

    def declared(self):
        """The union of what the stub's declarations holding the parameter give it."""
        members = []
        for function, on in self.holding:
            annotation = next(annotation for name, annotation, _ in sum(stub_reading.parameters(function, on), [])
                              if name == self.parameter)
            members += [member for member in stub_reading.members(annotation)
                        if ast.dump(member) not in map(ast.dump, members)]
        return _union(members)

    def check(self):
        """(problems, the reason the parameter cannot be reached or None)."""
        if not self.holding:
            return [], "the stub does not declare it"
        declared = self.declared()
        taken = self.samples.of(declared)
        if taken is None:
            return [], f"no value for {ast.unparse(declared)}"
        function, on = self.holding[0]
        target = _target(self.samples, self.name, on)
        if target is None:
            return [], "no receiver"
        call = self._caller(target, function, on)
        if isinstance(call, str):
            return [], call
        shown = f"{self.where}: {ast.unparse(declared)}"
        problems, whole, reason = self._taken(call, taken, shown)
        if reason is None:
            found, reason = self._refusals(call, self._wrong(declared, whole), declared, shown)
            problems += found
        return (problems, None) if reason is None else ([], reason)

    def _taken(self, call, taken, shown):
        """Calls with each value of the declared types: (problems, the sequence
        the call takes whole if any, the reason the call is refused otherwise)."""
        problems = []
        whole, clean = None, False
        for maker in taken:
            value = maker()
            del self.samples.miscalls[:]
            error = call(lambda value=value: value)
            if isinstance(value, (list, tuple)) and (whole is None or error is None and not clean):
                whole, clean = value, error is None
            notes = _notes(error)
            if self.samples.miscalls:
                problems.append(f"{shown}: a callable it is given is {self.samples.miscalls[0]}")
            elif _refused(error) and (self.note in notes or not notes or _special(self.name)):
                if isinstance(error, TypeError) or isinstance(error.__cause__, TypeError):
                    problems.append(f"{shown} refuses {_shown(value)}: {error}")
            elif isinstance(error, TypeError):
                return [], None, f"the call is refused: {error} {notes}"
        return problems, whole, None

    def _wrong(self, declared, whole):
        """(label, maker) of the values of clearly other types to give."""
        wrong = [(label, maker) for label, maker in WRONG if not _admits(declared, maker())]
        if whole is None:
            return wrong
        # A text is a sequence too: of wrong items, at the length the call
        # takes, and no point of numbers.
        wrong = [(label, maker) for label, maker in wrong if label != "'x'"]
        spoiled = [(f"{_shown(whole)} spoiled", lambda: _spoiled(whole))]
        if not any(isinstance(item, (list, tuple)) for item in whole):
            spoiled.append((f"'x' * {len(whole)}", lambda: "x" * len(whole)))
        return wrong + [(label, maker) for label, maker in spoiled if not _admits(declared, maker())]

    def _refusals(self, call, wrong, declared, shown):
        """Calls with each wrong value: (problems, the reason the call is
        refused otherwise)."""
        unnoted = _special(self.name) or any(_is_enum(member) for member in stub_reading.members(declared)) or \
            ast.unparse(declared) in UNNOTED or self.where in UNNOTED_PARAMETERS
        problems = []
        for label, maker in wrong:
            error = call(maker)
            notes = _notes(error)
            if self.where in TAKES_ANY:
                if _refused(error):
                    problems.append(f"{shown} is listed as taking any object, and refuses {label}: {error}")
            elif not _refused(error):
                what = "takes it" if error is None else f"answers {type(error).__name__}: {error}"
                problems.append(f"{shown} {what} for {label}")
            elif isinstance(error, TypeError) and self.note not in notes and \
                    not (unnoted and (not notes or _special(self.name))):
                if notes:
                    return [], f"the call is refused: {error} {notes}"
                problems.append(f"{shown} refuses {label} without naming it: {error}")
        return problems, None

    def _caller(self, target, function, on):
        """A function calling the callable with the parameter given by the
        maker it is passed and every other argument it needs, or the reason
        it cannot be called."""
        positional, keywords = stub_reading.parameters(function, on)
        needed = {}
        for name, annotation, required in positional + keywords:
            if required or name == self.parameter:
                made = self.samples.of(annotation)
                if not made:
                    return f"no value for {name}: {ast.unparse(annotation)}"
                needed[name] = made[0]
        try:
            defaults = {name: p.default for name, p in inspect.signature(target()).parameters.items()
                        if p.default is not inspect.Parameter.empty}
        except (TypeError, ValueError):
            defaults = {}
        last = max([index for index, (name, _, _) in enumerate(positional) if name in needed], default=-1)

        def call(maker):
            given = {**needed, self.parameter: maker}
            arguments = []
            for name, annotation, _ in positional[:last + 1]:
                if name in given:
                    arguments.append(given[name]())
                else:
                    # An optional argument before the one under test keeps its default.
                    arguments.append(defaults[name] if name in defaults else self.samples.of(annotation)[0]())
            keywords_given = {name: given[name]() for name, _, _ in keywords if name in given}
            try:
                result = target()(*arguments, **keywords_given)
                if isinstance(result, types.GeneratorType) or type(result).__name__.endswith("Iterator"):
                    # A lazy result calls what it was given when it is read.
                    next(iter(result), None)
            except Exception as error:  # noqa: BLE001 - judged by the caller
                return error
            return None
        return call


def _shown(value):
    text = repr(value)
    return text if len(text) < 60 else text[:57] + "..."


@pytest.fixture(scope="module")
def probed(tmp_path_factory):
    folder = tmp_path_factory.mktemp("rows")
    declarations = stub_reading.declarations(ast.parse(stub_reading.STUB.read_text()))
    checked, problems, unreached = [], [], {}
    with pytest.MonkeyPatch.context() as patch:
        # A text argument that names a file names one in the scratch folder.
        patch.chdir(folder)
        samples = Samples(folder, declarations)
        for name, parameters in sorted(_argument_rows().items()):
            if name in UNREACHED:
                continue
            for parameter in parameters:
                found, reason = Probe(samples, name, declarations.get(name, []), parameter).check()
                if reason:
                    unreached[f"{name}({parameter})"] = reason
                else:
                    checked.append(f"{name}({parameter})")
                    problems += found
    return checked, problems, unreached


def test_every_argument_row_is_what_the_conversion_takes(probed):
    checked, problems, unreached = probed
    assert unreached == {}
    assert problems == []
    assert len(checked) > 600


def test_the_exceptions_name_rows_the_probe_checks(probed):
    checked, _, _ = probed
    rows = _argument_rows()
    assert set(UNREACHED) <= set(rows)
    assert set(TAKES_ANY) | set(UNNOTED_PARAMETERS) <= set(checked)
