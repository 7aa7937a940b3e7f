"""The type stub written from the module during the build describes the
module as it runs (mypy's stubtest), types the examples (mypy), and gives an
editor the keywords of the short call forms."""

import ast
import importlib.util
import os
import pathlib
import subprocess
import sys
import types

import tarvex

ROOT = pathlib.Path(__file__).resolve().parents[3]
STUB = pathlib.Path(tarvex.__file__).with_name("tarvex.pyi")


def _keyword_call_forms(module):
    """Names of the callables the configuration projection wrapped."""
    names = []
    for name in dir(module):
        value = getattr(module, name)
        if hasattr(value, "_configuration_contract"):
            names.append(f"tarvex.{name}")
        if isinstance(value, type):
            names += [f"tarvex.{name}.{attribute}" for attribute in vars(value)
                      if hasattr(getattr(value, attribute, None), "_configuration_contract")]
    return sorted(names)


def _run(arguments, **kwargs):
    environment = {**os.environ, "MYPYPATH": str(STUB.parent),
                   "PYTHONPATH": os.pathsep.join([str(STUB.parent), os.environ.get("PYTHONPATH", "")])}
    return subprocess.run([sys.executable, "-m", *arguments], env=environment,
                          capture_output=True, text=True, timeout=300, **kwargs)


def test_stub_matches_the_runtime_module(tmp_path):
    # The keyword call forms are wrappers whose introspected signature is the
    # native short form's (through __wrapped__), so stubtest cannot see the
    # keyword forms they accept; they are the only entries let through. A
    # module alias of a native call form is checked as the object it names,
    # so its entry may go unused.
    allowlist = tmp_path / "allowlist.txt"
    wrapped = _keyword_call_forms(tarvex)
    assert "tarvex.Molecule.from_smiles" in wrapped
    allowlist.write_text("".join(name + "\n" for name in wrapped))
    done = _run(["mypy.stubtest", "tarvex", "--allowlist", str(allowlist), "--ignore-unused-allowlist",
                 "--mypy-config-file", str(tmp_path / "none.ini")], cwd=tmp_path)
    assert done.returncode == 0, done.stdout[-4000:] + done.stderr[-2000:]


def test_examples_type_check_against_the_stub(tmp_path):
    done = _run(["mypy", "--config-file", str(ROOT / "pyproject.toml"),
                 "--cache-dir", str(tmp_path / "cache"), str(ROOT / "examples")], cwd=ROOT)
    assert done.returncode == 0, done.stdout[-4000:] + done.stderr[-2000:]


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
    explicit = [argument.arg for argument in forms[1].args.args + forms[1].args.kwonlyargs]
    assert explicit == ["input", "params"]
    # Enum inputs also take their names as text, and every class of the module is declared.
    assert "AromaticityModel | builtins.str" in STUB.read_text()
    declared = {node.name for node in tree.body if isinstance(node, ast.ClassDef)}
    assert {name for name in dir(tarvex) if isinstance(getattr(tarvex, name), type)
            and getattr(tarvex, name).__module__ == "tarvex"} <= declared


def test_a_new_class_is_described_without_hand_work():
    spec = importlib.util.spec_from_file_location("write_stub", ROOT / "python/tools/write_stub.py")
    writer = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(writer)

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
