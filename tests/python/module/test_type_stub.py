"""The type stub written from the module during the build describes the
module as it runs (mypy's stubtest), gives every parameter, result and
attribute a type, and types the examples, the recipes of the README and the
guide, a program using every domain and a set of right and wrong calls under
`mypy --strict` with the stub alone (no configuration of the project's); an
editor gets the keywords of the short call forms; at run time every public
callable shows its signature, the keyword call forms with their keywords."""

import ast
import inspect
import json
import os
import pathlib
import pydoc
import subprocess
import sys
import types

import pytest

import stub_reading
import tarvex
from page_recipes import RECIPES
from stub_reading import RETURN_TABLES, ROOT, STUB

MANIFEST = STUB.with_name("tarvex_manifest.json")


def _keyword_call_forms(module):
    """(name, callable) of the callables the configuration projection wrapped."""
    forms = []
    for name in dir(module):
        value = getattr(module, name)
        if hasattr(value, "_configuration_contract"):
            forms.append((f"tarvex.{name}", value))
        if isinstance(value, type):
            forms += [(f"tarvex.{name}.{attribute}", getattr(value, attribute)) for attribute in vars(value)
                      if hasattr(getattr(value, attribute, None), "_configuration_contract")]
    return sorted(forms, key=lambda form: form[0])


def _public_callables(module):
    """(name, callable) of every function, class and class attribute the
    module defines, special methods included, private names left out. The
    exception classes are left out: their constructor is the interpreter's
    own BaseException one, which has no signature (neither has ValueError's)."""
    found = []
    for name in sorted(vars(module)):
        value = vars(module)[name]
        if name.startswith("_") and name not in module.__all__:
            continue
        if isinstance(value, type):
            if value.__module__ != "tarvex" or issubclass(value, BaseException):
                continue
            found.append((name, value))
            for attribute in sorted(vars(value)):
                if attribute.startswith("_") and not (attribute.startswith("__") and attribute.endswith("__")):
                    continue
                member = getattr(value, attribute)
                if callable(member) and not isinstance(member, type) \
                        and attribute not in ("__init_subclass__", "__subclasshook__", "__class_getitem__"):
                    found.append((f"{name}.{attribute}", member))
        elif callable(value):
            found.append((name, value))
    return found


def _run(arguments, **kwargs):
    environment = {**os.environ, "MYPYPATH": str(STUB.parent),
                   "PYTHONPATH": os.pathsep.join([str(STUB.parent), os.environ.get("PYTHONPATH", "")])}
    return subprocess.run([sys.executable, "-m", *arguments], env=environment,
                          capture_output=True, text=True, timeout=300, **kwargs)


def test_stub_matches_the_runtime_module(tmp_path):
    # Nothing is let through: the keyword call forms carry the signature of
    # everything they accept, which their overloads in the stub describe.
    done = _run(["mypy.stubtest", "tarvex", "--mypy-config-file", str(tmp_path / "none.ini")],
                cwd=tmp_path)
    assert done.returncode == 0, done.stdout[-4000:] + done.stderr[-2000:]


TYPED_USAGE = pathlib.Path(__file__).with_name("typed_usage.py")

# What the calls below are given.
CALL_SETUP = """\
import pathlib

import numpy

import tarvex

ASPIRIN = tarvex.Molecule.from_smiles("CC(=O)Oc1ccccc1C(=O)O")
EMBEDDED = tarvex.Molecule.from_smiles("CCO").with_hydrogens().with_3d_conformers(
    1, tarvex.EmbedParams(random_seed=7))
ACID = tarvex.parse_smarts("C(=O)[OH]")
MOL_FILE = pathlib.Path("aspirin.mol")
ASPIRIN.write_mol(str(MOL_FILE))
"""
# Calls of the wrong types, which raise TypeError: the stub must refuse each.
WRONG_CALLS = [
    "tarvex.Molecule.from_smiles(42)",
    'ASPIRIN.to_svg("300", 200)',
    'EMBEDDED.best_rmsd_to("CCO")',
    "tarvex.Molecule.read_mol(MOL_FILE)",  # this reader takes its path as a str only
    "ASPIRIN.substruct_matches(ASPIRIN)",
    "tarvex.MoleculeBatch.from_smiles_list([1, 2])",
    "tarvex.EmbedParams(num_threads=1.5)",
    'tarvex.AtomSpec("C")',
    "tarvex.MorganFingerprintGenerator.new().fingerprints(ASPIRIN)",
    "tarvex.SdfReadParams(sanitize=1)",
]
# The same calls with what they take: the stub must admit each.
RIGHT_CALLS = [
    'tarvex.Molecule.from_smiles("CCO")',
    "ASPIRIN.to_svg(300, 200)",
    "EMBEDDED.best_rmsd_to(EMBEDDED)",
    "tarvex.Molecule.read_mol(str(MOL_FILE))",
    "ASPIRIN.substruct_matches(ACID)",
    'tarvex.MoleculeBatch.from_smiles_list(("CCO", "c1ccccc1"))',
    "tarvex.EmbedParams(num_threads=2, box_size_mult=2)",
    "tarvex.AtomSpec(tarvex.Element.C)",
    "tarvex.MorganFingerprintGenerator.new().fingerprints((ASPIRIN, EMBEDDED))",
    'tarvex.SdfReadParams(sanitize=False, coordinate_mode="preserve")',
]


def _calls_program(calls):
    """The program of the setup and one call a line; the calls' line numbers."""
    first = CALL_SETUP.count("\n") + 1
    return CALL_SETUP + "".join(f"{call}\n" for call in calls), range(first, first + len(calls))


def _enum_or_text_program(folder):
    sdf = folder / "one.sdf"
    sdf.write_text("ethanol\n\n\n  3  2  0  0  0  0  0  0  0  0999 V2000\n"
                   + "".join(f"    {x:.4f}    0.0000    0.0000 {e}   0  0  0  0  0  0  0  0  0  0  0  0\n"
                             for x, e in [(0, "C"), (1.5, "C"), (2.5, "O")])
                   + "  1  2  1  0\n  2  3  1  0\nM  END\n$$$$\n")
    return ("import tarvex\n\n"
            f"SDF = {str(sdf)!r}\nOUT = {str(folder)!r}\nRECORD = open(SDF).read()\n\n\n"
            "def setattr_typed_errors(params: tarvex.BatchParams) -> None:\n"
            "    params.errors = 'keep'\n\n\n"
            + "".join(f"{call}\n" for call in ENUM_OR_TEXT_CALLS))


@pytest.fixture(scope="module")
def checked(tmp_path_factory):
    """One `mypy --strict` run with an empty configuration and the stub on
    MYPYPATH over everything the tests type-check: {file: [error lines]},
    with the folder the programs were written to."""
    folder = tmp_path_factory.mktemp("typed")
    programs = {"wrong_calls.py": _calls_program(WRONG_CALLS)[0],
                "right_calls.py": _calls_program(RIGHT_CALLS)[0],
                "enum_or_text.py": _enum_or_text_program(folder)}
    # Each section of the README and the guide as a reader pastes it.
    programs.update({f"recipe_{number:02d}.py": "\n".join(blocks)
                     for number, (_, blocks) in enumerate(RECIPES)})
    for name, text in programs.items():
        (folder / name).write_text(text)
    (folder / "empty.ini").write_text("[mypy]\n")
    done = _run(["mypy", "--strict", "--config-file", str(folder / "empty.ini"),
                 "--cache-dir", str(folder / "cache"), str(ROOT / "examples"), str(TYPED_USAGE),
                 *(str(folder / name) for name in programs)], cwd=folder)
    assert done.returncode in (0, 1), done.stdout[-4000:] + done.stderr[-2000:]
    errors = {}
    for line in done.stdout.splitlines():
        path, _, rest = line.partition(":")
        if ": error: " in rest:
            errors.setdefault((folder / path).resolve(), []).append(line)
    return folder, errors


def _errors_under(errors, path):
    return [line for file, lines in errors.items() if file.is_relative_to(path) for line in lines]


def test_examples_type_check_against_the_stub(checked):
    _, errors = checked
    assert _errors_under(errors, ROOT / "examples") == []


def test_recipes_type_check_against_the_stub(checked):
    # Pasted as they stand into one file a section, with no setting of the
    # project's (the recipes that need one say so in a mypy line).
    folder, errors = checked
    failing = {name: errors.get((folder / f"recipe_{number:02d}.py").resolve())
               for number, (name, _) in enumerate(RECIPES)}
    assert {name: lines for name, lines in failing.items() if lines} == {}


def test_a_program_using_every_domain_sees_no_untyped_value(checked):
    # The program asks for --disallow-any-expr itself: any value a tarvex
    # call gives without a type is an error in it.
    _, errors = checked
    assert errors.get(TYPED_USAGE.resolve(), []) == []
    ran = _run([str(TYPED_USAGE.relative_to(ROOT)).removesuffix(".py").replace("/", ".")], cwd=ROOT)
    assert ran.returncode == 0, ran.stdout[-2000:] + ran.stderr[-4000:]


def test_wrong_calls_are_refused_by_the_stub_and_the_module(checked, tmp_path):
    folder, errors = checked
    _, lines = _calls_program(WRONG_CALLS)
    flagged = {int(line.split(":")[1]) for line in errors.get((folder / "wrong_calls.py").resolve(), [])}
    assert [call for call, line in zip(WRONG_CALLS, lines) if line not in flagged] == []
    assert flagged <= set(lines), errors[(folder / "wrong_calls.py").resolve()]
    namespace = _run_setup(tmp_path)
    for call in WRONG_CALLS:
        with pytest.raises(TypeError):
            eval(call, namespace)


def test_right_calls_are_admitted_by_the_stub_and_run(checked, tmp_path):
    folder, errors = checked
    assert errors.get((folder / "right_calls.py").resolve(), []) == []
    namespace = _run_setup(tmp_path)
    for call in RIGHT_CALLS:
        eval(call, namespace)


def _run_setup(folder):
    """The names the calls use, made in folder."""
    namespace = {}
    previous = os.getcwd()
    os.chdir(folder)
    try:
        exec(CALL_SETUP, namespace)
    finally:
        os.chdir(previous)
    namespace["MOL_FILE"] = folder / "aspirin.mol"
    return namespace


def _parameters(tree):
    """(where, annotation) of every parameter the stub declares, but the
    instance or class a method is called on."""
    for name, forms in stub_reading.declarations(tree).items():
        for function, on in forms:
            positional, keywords = stub_reading.parameters(function, on)
            for parameter, annotation, _ in positional + keywords:
                yield f"{name}({parameter})", annotation
            for argument in (function.args.vararg, function.args.kwarg):
                if argument is not None:
                    yield f"{name}({argument.arg})", argument.annotation


# Calls that fail, raising errors of several domains with their attributes.
FAILING_CALLS = [
    'tarvex.Molecule.from_smiles("C1CC")',
    'tarvex.Molecule.from_inchi("InChI=1S/garbage")',
    'tarvex.Molecule.from_smiles("CCO").atom_property(99, "key")',
    'tarvex.Molecule.from_smiles("c1cccc1", sanitize=False).sanitize()',
    'tarvex.Molecule.from_smiles("[CH5]")',
    'tarvex.parse_smarts("[C")',
    'tarvex.Reaction.from_smirks("[C:1]>>[C:1]").run([])',
    'tarvex.MoleculeBatch.from_smiles_list(["x"])',
    'tarvex.Molecule.from_smiles("CC").alignment_transform_to(tarvex.Molecule.from_smiles("CC"))',
    'tarvex.Molecule.from_binary(b"not an archive")',
    'tarvex.Molecule.read_sdf("/no/such/file.sdf")',
    'tarvex.Molecule.from_smiles("CCO").to_svg(0, 0)',
    'tarvex.BioStructure.from_pdb("ATOM garbage")',
    'tarvex.Molecule.from_smiles("CCO").with_3d_coordinates([[0.0, 0.0]])',
    'tarvex.Molecule.from_smiles("CCO").mmff_force_field()',
    'tarvex.Fingerprint.from_on_bits(4, [9])',
]


def _attribute_admits(annotation, value):
    """Whether a declared attribute type admits value, for the types the
    stub gives the attributes of errors."""
    if isinstance(annotation, ast.BinOp):
        return _attribute_admits(annotation.left, value) or _attribute_admits(annotation.right, value)
    if isinstance(annotation, ast.Constant):
        return value is None
    if isinstance(annotation, ast.Subscript):
        return _attribute_admits(annotation.value, value)
    namespace = {"builtins": __import__("builtins"), "pathlib": pathlib, **vars(tarvex)}
    return isinstance(value, eval(ast.unparse(annotation), namespace))


def test_errors_carry_the_attributes_the_stub_declares():
    classes = {node.name: node for node in ast.parse(STUB.read_text()).body if isinstance(node, ast.ClassDef)}

    def declared(cls):
        found = {}
        for base in reversed(cls.__mro__):
            for item in getattr(classes.get(base.__name__), "body", []):
                if isinstance(item, ast.AnnAssign):
                    found[item.target.id] = item.annotation
                elif isinstance(item, ast.FunctionDef) and item.decorator_list:
                    found[item.name] = item.returns
        return found

    seen = set()
    wrong = []
    for call in FAILING_CALLS:
        with pytest.raises(Exception) as raised:
            eval(call, {"tarvex": tarvex})
        error = raised.value
        while error is not None:
            if type(error).__module__ == "tarvex":
                seen.add(type(error).__name__)
                attributes = declared(type(error))
                for name, value in vars(error).items():
                    if name.startswith("_"):
                        continue
                    if name not in attributes or not _attribute_admits(attributes[name], value):
                        wrong.append(f"{type(error).__name__}.{name} = {value!r} ({call})")
            error = error.__cause__
    assert wrong == []
    assert len(seen) >= 10, seen


def test_every_parameter_has_a_type():
    # A parameter the manifest does not type needs an argument row in its
    # folder's return table; one that takes anything is an object, never Any.
    untyped = sorted({where for where, annotation in _parameters(ast.parse(STUB.read_text()))
                      if annotation is None or "typing.Any" in ast.unparse(annotation)})
    assert untyped == [], f"{len(untyped)} without a type: {untyped[:40]}"


def _annotations(tree):
    """(where, annotation) of every result and attribute the stub declares."""
    for node in tree.body:
        scope = [node] if isinstance(node, ast.FunctionDef) else \
            node.body if isinstance(node, ast.ClassDef) else []
        owner = f"{node.name}." if isinstance(node, ast.ClassDef) else ""
        if isinstance(node, ast.AnnAssign):
            yield node.target.id, node.annotation
        for item in scope:
            if isinstance(item, ast.FunctionDef):
                yield owner + item.name, item.returns
            elif isinstance(item, ast.AnnAssign):
                yield owner + item.target.id, item.annotation


def _untyped(annotation):
    """Whether an annotation is missing or gives typing.Any somewhere a value
    read from it would be untyped (a callable's result is its caller's)."""
    if annotation is None:
        return True
    if isinstance(annotation, ast.Subscript) and ast.unparse(annotation.value) == "typing.Callable":
        return False
    if ast.unparse(annotation) == "typing.Any":
        return True
    return any(_untyped(child) for child in ast.iter_child_nodes(annotation) if isinstance(child, ast.expr))


def test_every_result_and_attribute_has_a_type():
    # A callable added without a row in its folder's return table is written
    # without a result type, and this fails: python/src/<folder>/<folder>_returns.tsv.
    untyped = sorted({where for where, annotation in _annotations(ast.parse(STUB.read_text()))
                      if _untyped(annotation)})
    assert untyped == [], f"{len(untyped)} without a type: {untyped[:40]}"


def test_return_tables_name_only_what_the_module_has():
    writer = stub_reading.writer()
    rows = writer.read_return_tables(tarvex, RETURN_TABLES)
    with open(MANIFEST, encoding="utf-8") as handle:
        document = writer.installed(tarvex, json.load(handle))
    writer.stub_text(tarvex, document, rows)
    stale = sorted(set(rows) - rows.asked)
    assert stale == [], f"rows for names the module does not have: {stale}"
    fixed = sorted(name for name in rows if name.rpartition(".")[2] in writer._PROTOCOL_RETURNS)
    assert fixed == [], f"rows for special methods whose result the language fixes: {fixed}"


def test_return_table_rows(tmp_path):
    writer = stub_reading.writer()
    module = types.ModuleType("tarvex")
    module.Widget = type("Widget", (), {})

    def read(text):
        table = tmp_path / "widget_returns.tsv"
        table.write_text(text)
        return dict(writer.read_return_tables(module, [table]))

    assert read("# comment\n\nWidget.size\tint\nWidget.parts  list[Widget] | None\n"
                "Widget.copy\tSelf\nmake\tnumpy.typing.NDArray[numpy.float64]\n"
                "make(size)\tint | None\nmake(path)\tstr | os.PathLike[str]\n"
                "Widget.get(key: typing.SupportsIndex)\tWidget | None\n"
                "Widget.get(key: slice | list[int])\tlist[Widget]\n"
                "Widget[Part]\tint | None\nWidget.first\tPart\n") == {
        "Widget.size": "builtins.int", "Widget.parts": "builtins.list[Widget] | None",
        "Widget.copy": "typing_extensions.Self", "make": "numpy.typing.NDArray[numpy.float64]",
        "make(size)": "builtins.int | None", "make(path)": "builtins.str | os.PathLike[builtins.str]",
        "Widget.get(key: typing.SupportsIndex)": "Widget | None",
        "Widget.get(key: builtins.slice | builtins.list[builtins.int])": "builtins.list[Widget]",
        "Widget[Part]": "builtins.int | None", "Widget.first": "_WidgetPart"}
    for text, message in [("Widget.size\n", "has no annotation"),
                          ("Widget.size int\nWidget.size str\n", "also given at"),
                          ("Widget.size Gadget\n", "'Gadget' is neither a class of the module"),
                          ("Widget.size json.JSONDecoder\n", "not a name of an allowed module"),
                          ("Widget[Part]\tint\nmake\tPart\n", "'Part' is neither a class of the module"),
                          ("Widget.get(key: Gadget)\tint\n", "'Gadget' is neither a class of the module"),
                          ("Widget.size list[int\n", "is not a type expression"),
                          ("Widget.spin(speed int\n", "neither a name nor a name"),
                          ("Widget.spin(speed, wobble) int\n", "neither a name nor a name")]:
        with pytest.raises(ValueError, match=message):
            read(text)


def test_every_public_callable_shows_its_signature():
    failures = []
    for name, value in _public_callables(tarvex):
        try:
            inspect.signature(value)
            pydoc.render_doc(value)
        except (TypeError, ValueError) as error:
            failures.append(f"{name}: {error}")
    assert failures == []


def test_keyword_call_forms_list_what_they_accept():
    forms = _keyword_call_forms(tarvex)
    assert "tarvex.Molecule.from_smiles" in dict(forms)
    for name, form in forms:
        parameters = inspect.signature(form).parameters
        _, configurations = form._configuration_contract
        for parameter, class_id in configurations:
            fields = inspect.signature(getattr(tarvex, class_id.removeprefix("types."))).parameters
            missing = {parameter, *fields} - set(parameters)
            assert not missing, f"{name} does not list {sorted(missing)}"
    shown = inspect.signature(tarvex.Molecule.add_2d_coordinates_)
    assert list(shown.parameters)[:3] == ["self", "params", "coordinate_map"]


# Calls each form accepts; its signature must admit them all.
ACCEPTED_CALLS = [
    ("Molecule.from_smiles", ("CCO",), {}),
    ("Molecule.from_smiles", ("CCO", tarvex.SmilesParseParams(sanitize=False)), {}),
    ("Molecule.from_smiles", ("CCO",), {"sanitize": False, "remove_hs": False}),
    ("Molecule.from_smiles", (), {"smiles": "CCO", "sanitize": False}),
    ("Molecule.from_smiles", ("CCO",), {"params": None}),
    ("MoleculeBatch.from_sdf_records", ("",), {"errors": "keep", "read": tarvex.SdfReadParams()}),
    ("MoleculeBatch.from_sdf_records", ("", "keep", 2), {}),
    ("MoleculeBatch.from_sdf_records", ("",), {"errors": "keep", "n_jobs": 2, "sanitize": False}),
    ("MoleculeBatch.from_smiles_list", (["CCO"],), {"n_jobs": 1, "sanitize": True}),
]


@pytest.mark.parametrize("name, arguments, keywords", ACCEPTED_CALLS)
def test_signatures_admit_the_calls_the_forms_accept(name, arguments, keywords):
    owner, _, attribute = name.partition(".")
    form = getattr(getattr(tarvex, owner), attribute)
    form(*arguments, **keywords)
    inspect.signature(form).bind(*arguments, **keywords)


def _enum_classes(module):
    return {name for name in dir(module) if stub_reading.is_enum_class(getattr(module, name))}


def _enums_without_text(annotation, enum_names):
    """The unions in an annotation that take an enum class but not text; what
    a callback is given is not the caller's to choose."""
    if isinstance(annotation, ast.Subscript) and ast.unparse(annotation.value) == "typing.Callable":
        return []
    members = stub_reading.members(annotation)
    texts = [ast.unparse(member) for member in members]
    found = [ast.unparse(annotation)] if set(texts) & enum_names and "builtins.str" not in texts else []
    for member in members:
        if isinstance(member, ast.Subscript):
            items = member.slice.elts if isinstance(member.slice, ast.Tuple) else [member.slice]
            for item in items:
                found += _enums_without_text(item, enum_names)
    return found


def test_every_enum_parameter_also_takes_its_name_as_text():
    # Setters included: a configuration field of an enum type is a property
    # whose setter takes text.
    enum_names = _enum_classes(tarvex)
    missing = [f"{where}: {ast.unparse(annotation)}"
               for where, annotation in _parameters(ast.parse(STUB.read_text()))
               if annotation is not None and _enums_without_text(annotation, enum_names)]
    assert missing == []


# Calls giving an enum argument by its name as text, or a text argument by
# its enum member: the stub must admit each (mypy) and the module run it.
ENUM_OR_TEXT_CALLS = [
    'tarvex.MoleculeBatch.from_smiles_list(["CCO", "?"], errors="keep")',
    'tarvex.MoleculeBatch.from_smiles_list(["CCO"]).sanitize(errors="raise")',
    'tarvex.MoleculeBatch.from_smiles_list(["CCO"]).with_hydrogens(errors="keep")',
    'tarvex.MoleculeBatch.from_smiles_list(["CCO"]).write_sdf(OUT + "/a.sdf", errors="keep")',
    'tarvex.MoleculeBatch.from_smiles_list(["CCO"]).write_sdf_files(OUT, errors=tarvex.BatchErrorMode.KEEP)',
    'tarvex.MoleculeBatch.read_sdf(SDF, errors=tarvex.BatchErrorMode.KEEP)',
    'tarvex.MoleculeBatch.read_sdf(SDF, errors="keep", sanitize=False)',
    'tarvex.MoleculeBatch.read_sdf_with_params(SDF, tarvex.SdfReadParams(), errors=tarvex.BatchErrorMode.KEEP)',
    'tarvex.MoleculeBatch.from_sdf_records(RECORD, errors=tarvex.BatchErrorMode.KEEP)',
    'tarvex.MoleculeBatch.from_records([], mode=tarvex.BatchErrorMode.KEEP)',
    'list(tarvex.SdfReader.open(SDF).batches(errors=tarvex.BatchErrorMode.KEEP))',
    'list(tarvex.SdfReader.open(SDF).batches(errors="keep"))',
    'tarvex.BatchParams(errors="keep")',
    'tarvex.BatchExportParams(errors="keep")',
    'setattr_typed_errors(tarvex.BatchParams())',
    'tarvex.MmffForceFieldParams(mmff_variant=tarvex.MmffVariant.Mmff94s)',
    'tarvex.MmffOptimizationParams(mmff_variant=tarvex.MmffVariant.Mmff94s)',
    'tarvex.SdfReadParams(coordinate_mode="preserve")',
]


def test_enum_or_text_calls_type_check_and_run(checked):
    folder, errors = checked
    program = folder / "enum_or_text.py"
    assert errors.get(program.resolve(), []) == []
    ran = subprocess.run([sys.executable, str(program)], capture_output=True, text=True, timeout=300)
    assert ran.returncode == 0, ran.stderr[-4000:]


def _class(tree, name):
    return next(node for node in tree.body if isinstance(node, ast.ClassDef) and node.name == name)


def test_short_forms_declare_their_keywords():
    tree = ast.parse(STUB.read_text())
    molecule = _class(tree, "Molecule")
    forms = [node for node in molecule.body
             if isinstance(node, ast.FunctionDef) and node.name == "from_smiles"]
    assert len(forms) == 3
    assert all(any(getattr(d, "attr", None) == "overload" for d in form.decorator_list)
               for form in forms)
    keywords = {argument.arg for argument in forms[2].args.kwonlyargs}
    assert {"sanitize", "remove_hs"} <= keywords
    # The configured form's input `input` goes by the short form's name, which
    # the call form translates.
    explicit = [argument.arg for argument in
                forms[1].args.posonlyargs + forms[1].args.args + forms[1].args.kwonlyargs]
    assert explicit == ["smiles", "params"]
    assert ast.unparse(forms[0].returns) == ast.unparse(forms[2].returns) == "Molecule"
    # Enum inputs also take their names as text, and every class of the module is declared.
    assert "AromaticityModel | builtins.str" in STUB.read_text()
    declared = {node.name for node in tree.body if isinstance(node, ast.ClassDef)}
    assert {name for name in dir(tarvex) if isinstance(getattr(tarvex, name), type)
            and getattr(tarvex, name).__module__ == "tarvex"} <= declared


def test_a_new_class_is_described_without_hand_work():
    writer = stub_reading.writer()

    class Widget:
        def spin(self, speed, *, wobble=False):
            return speed

        @staticmethod
        def make(size=3):
            return Widget()

    Widget.__module__ = "tarvex"
    module = types.ModuleType("tarvex")
    module.Widget = Widget
    module.__all__ = ["Widget"]
    text = writer.stub_text(module, {"entries": [], "python_aliases": []})
    ast.parse(text)
    assert "class Widget:" in text
    assert "    def spin(self, speed, *, wobble=False): ..." in text
    assert "    @staticmethod\n    def make(size=3): ..." in text
    # Its results are the rows of a return table.
    text = writer.stub_text(module, {"entries": [], "python_aliases": []},
                            {"Widget.spin": "builtins.float", "Widget.make": "Widget"})
    assert "    def spin(self, speed, *, wobble=False) -> builtins.float: ..." in text
    assert "    @staticmethod\n    def make(size=3) -> Widget: ..." in text
    # What a parameter takes is a row too, where the manifest says nothing.
    text = writer.stub_text(module, {"entries": [], "python_aliases": []},
                            writer.ReturnTables({"Widget.spin(speed)": "builtins.float",
                                                 "Widget.make(size)": "builtins.int | None"}))
    assert "    def spin(self, speed: builtins.float, *, wobble=False): ..." in text
    assert "    def make(size: builtins.int | None=3): ..." in text
