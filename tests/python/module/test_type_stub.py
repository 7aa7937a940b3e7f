"""The type stub written from the module during the build describes the
module as it runs (mypy's stubtest), gives every result a type, types the
examples and a program using every domain (mypy, strictly), and gives an
editor the keywords of the short call forms; at run time every public
callable shows its signature, the keyword call forms with their keywords."""

import ast
import enum
import importlib.util
import inspect
import json
import os
import pathlib
import pydoc
import subprocess
import sys
import types

import pytest

import tarvex

ROOT = pathlib.Path(__file__).resolve().parents[3]
STUB = pathlib.Path(tarvex.__file__).with_name("tarvex.pyi")
MANIFEST = STUB.with_name("tarvex_manifest.json")
RETURN_TABLES = sorted((ROOT / "python" / "src").glob("*/*_returns.tsv"))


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


def test_examples_type_check_against_the_stub(tmp_path):
    done = _run(["mypy", "--config-file", str(ROOT / "pyproject.toml"),
                 "--cache-dir", str(tmp_path / "cache"), str(ROOT / "examples")], cwd=ROOT)
    assert done.returncode == 0, done.stdout[-4000:] + done.stderr[-2000:]


def test_a_program_using_every_domain_sees_no_untyped_value(tmp_path):
    # Strict checking with --disallow-any-expr: any value a tarvex call gives
    # without a type is an error in the program.
    program = pathlib.Path(__file__).with_name("typed_usage.py")
    done = _run(["mypy", "--config-file", str(ROOT / "pyproject.toml"), "--disallow-any-expr",
                 "--cache-dir", str(tmp_path / "cache"), str(program)], cwd=ROOT)
    assert done.returncode == 0, done.stdout[-4000:] + done.stderr[-2000:]
    ran = _run([str(program.relative_to(ROOT)).removesuffix(".py").replace("/", ".")], cwd=ROOT)
    assert ran.returncode == 0, ran.stdout[-2000:] + ran.stderr[-4000:]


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


def _writer():
    spec = importlib.util.spec_from_file_location("write_stub", ROOT / "python/tools/write_stub.py")
    writer = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(writer)
    return writer


def test_return_tables_name_only_what_the_module_has():
    writer = _writer()
    rows = writer.read_return_tables(tarvex, RETURN_TABLES)
    with open(MANIFEST, encoding="utf-8") as handle:
        document = writer.installed(tarvex, json.load(handle))
    writer.stub_text(tarvex, document, rows)
    stale = sorted(set(rows) - rows.asked)
    assert stale == [], f"rows for names the module does not have: {stale}"
    fixed = sorted(name for name in rows if name.rpartition(".")[2] in writer._PROTOCOL_RETURNS)
    assert fixed == [], f"rows for special methods whose result the language fixes: {fixed}"


def test_return_table_rows(tmp_path):
    writer = _writer()
    module = types.ModuleType("tarvex")
    module.Widget = type("Widget", (), {})

    def read(text):
        table = tmp_path / "widget_returns.tsv"
        table.write_text(text)
        return dict(writer.read_return_tables(module, [table]))

    assert read("# comment\n\nWidget.size\tint\nWidget.parts  list[Widget] | None\n"
                "Widget.copy\tSelf\nmake\tnumpy.typing.NDArray[numpy.float64]\n"
                "make(size)\tint | None\n") == {
        "Widget.size": "builtins.int", "Widget.parts": "builtins.list[Widget] | None",
        "Widget.copy": "typing_extensions.Self", "make": "numpy.typing.NDArray[numpy.float64]",
        "make(size)": "builtins.int | None"}
    for text, message in [("Widget.size\n", "has no annotation"),
                          ("Widget.size int\nWidget.size str\n", "also given at"),
                          ("Widget.size Gadget\n", "'Gadget' is neither a class of the module"),
                          ("Widget.size os.PathLike\n", "not a name of an allowed module"),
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
    return {name for name in dir(module) if isinstance(getattr(module, name), type)
            and (issubclass(getattr(module, name), enum.Enum)
                 or hasattr(getattr(module, name), "_enum_string_values"))}


def _union(node):
    """The members of a union (written with | or as typing.Optional)."""
    if isinstance(node, ast.BinOp) and isinstance(node.op, ast.BitOr):
        return _union(node.left) + _union(node.right)
    if isinstance(node, ast.Subscript) and ast.unparse(node.value) == "typing.Optional":
        return _union(node.slice)
    return [node]


def _enums_without_text(annotation, enum_names):
    """The unions in an annotation that take an enum class but not text; what
    a callback is given is not the caller's to choose."""
    if isinstance(annotation, ast.Subscript) and ast.unparse(annotation.value) == "typing.Callable":
        return []
    members = _union(annotation)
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
    missing = []
    for node in ast.parse(STUB.read_text()).body:
        scope = node.body if isinstance(node, ast.ClassDef) else [node]
        owner = f"{node.name}." if isinstance(node, ast.ClassDef) else ""
        for item in scope:
            if not isinstance(item, ast.FunctionDef):
                continue
            for argument in (*item.args.posonlyargs, *item.args.args, *item.args.kwonlyargs):
                if argument.annotation is not None and \
                        _enums_without_text(argument.annotation, enum_names):
                    missing.append(f"{owner}{item.name}({argument.arg}: {ast.unparse(argument.annotation)})")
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


def test_enum_or_text_calls_type_check_and_run(tmp_path):
    sdf = tmp_path / "one.sdf"
    sdf.write_text("ethanol\n\n\n  3  2  0  0  0  0  0  0  0  0999 V2000\n"
                   + "".join(f"    {x:.4f}    0.0000    0.0000 {e}   0  0  0  0  0  0  0  0  0  0  0  0\n"
                             for x, e in [(0, "C"), (1.5, "C"), (2.5, "O")])
                   + "  1  2  1  0\n  2  3  1  0\nM  END\n$$$$\n")
    program = tmp_path / "enum_or_text.py"
    program.write_text(
        "import tarvex\n\n"
        f"SDF = {str(sdf)!r}\nOUT = {str(tmp_path)!r}\nRECORD = open(SDF).read()\n\n\n"
        "def setattr_typed_errors(params: tarvex.BatchParams) -> None:\n"
        "    params.errors = 'keep'\n\n\n"
        + "".join(f"{call}\n" for call in ENUM_OR_TEXT_CALLS))
    checked = _run(["mypy", "--config-file", str(ROOT / "pyproject.toml"),
                    "--cache-dir", str(tmp_path / "cache"), str(program)], cwd=ROOT)
    assert checked.returncode == 0, checked.stdout[-4000:] + checked.stderr[-2000:]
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
    writer = _writer()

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
