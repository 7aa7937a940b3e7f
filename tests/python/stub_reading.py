"""Reading the type stub the build writes and the return tables it is written
from: where they are, the stub writer itself, the members of a union and the
callables the stub declares with their parameters. The stub tests and the
argument-row tests read it the same way."""

import ast
import enum
import importlib.util
import pathlib

import tarvex

ROOT = pathlib.Path(__file__).resolve().parents[2]
STUB = pathlib.Path(tarvex.__file__).with_name("tarvex.pyi")
RETURN_TABLES = sorted((ROOT / "python" / "src").glob("*/*_returns.tsv"))


def writer():
    """The stub writer of python/tools, loaded as a module."""
    found = importlib.util.spec_from_file_location("write_stub", ROOT / "python/tools/write_stub.py")
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


def members(node):
    """The members of a union (with | or typing.Optional), None as a Constant."""
    if isinstance(node, ast.BinOp) and isinstance(node.op, ast.BitOr):
        return members(node.left) + members(node.right)
    if isinstance(node, ast.Subscript) and ast.unparse(node.value) == "typing.Optional":
        return members(node.slice) + [ast.Constant(None)]
    return [node]


def is_enum_class(value):
    """Whether value is one of the module's enum classes, a Python enum or one
    of the binding's own, which carry their members' names."""
    return isinstance(value, type) and (issubclass(value, enum.Enum) or hasattr(value, "_enum_string_values"))


def declarations(tree):
    """{callable name: [(its FunctionDef, called on: "module" | "class" | "instance")]}
    of every function and method the stub declares, overloads each apart."""
    found = {}
    for node in tree.body:
        if isinstance(node, ast.FunctionDef):
            found.setdefault(node.name, []).append((node, "module"))
        if not isinstance(node, ast.ClassDef):
            continue
        for item in node.body:
            if not isinstance(item, ast.FunctionDef):
                continue
            decorators = {ast.unparse(decorator) for decorator in item.decorator_list}
            on = "class" if decorators & {"staticmethod", "classmethod"} or \
                item.name in ("__new__", "__init__") else "instance"
            found.setdefault(f"{node.name}.{item.name}", []).append((item, on))
    return found


def parameters(function, on):
    """(positional, keyword-only) parameters as (name, annotation, required),
    without the instance or class a method is bound to."""
    arguments = function.args
    positional = [*arguments.posonlyargs, *arguments.args]
    defaults = [None] * (len(positional) - len(arguments.defaults)) + list(arguments.defaults)
    listed = [(argument.arg, argument.annotation, default is None)
              for argument, default in zip(positional, defaults)]
    if on != "module" and "staticmethod" not in map(ast.unparse, function.decorator_list):
        listed = listed[1:]
    keywords = [(argument.arg, argument.annotation, default is None)
                for argument, default in zip(arguments.kwonlyargs, arguments.kw_defaults)]
    return listed, keywords
