"""Writes the type stub of the tarvex module from the module itself.

    write_stub.py MANIFEST OUTPUT

imports the built module, describes every class and function it holds from
their own signatures and the binding manifest (MANIFEST, the JSON document the
`tarvex_manifest` tool writes), and passes the text through the module's
`_configuration_declarations`, which adds the keyword call forms, the field
aliases and the enum-or-text inputs the configuration projection installed.
Nothing here names a class: a class the module gains is described the next
time the module is built.
"""

import enum
import inspect
import json
import re
import sys
import types

import tarvex

# Runtime kinds of class attributes that are called as methods.
_METHOD_KINDS = (types.MethodDescriptorType, types.FunctionType, types.BuiltinFunctionType)
_DATA_KINDS = (types.GetSetDescriptorType, types.MemberDescriptorType, property)
# Special names a user's code and a type checker rely on; the others (such as
# the representation slots every class has) stay out, as do private names.
_SPECIAL = {
    "__new__", "__init__", "__len__", "__length_hint__", "__iter__", "__next__",
    "__getitem__", "__contains__", "__bool__", "__call__", "__enter__", "__exit__",
    "__eq__", "__ne__", "__lt__", "__le__", "__gt__", "__ge__", "__hash__", "__int__",
    "__float__", "__index__", "__and__", "__or__", "__xor__", "__rand__", "__ror__",
    "__rxor__", "__invert__", "__add__", "__sub__", "__mul__", "__iadd__", "__isub__",
    "__getstate__", "__setstate__", "__reduce__", "__copy__", "__deepcopy__",
    "__match_args__",
}
_VALUE_TYPES = (bool, int, float, str, bytes)
_BASETYPE = 1 << 10  # Py_TPFLAGS_BASETYPE
_SCALARS = {"bool": "builtins.bool", "f32": "builtins.float", "f64": "builtins.float",
            "str": "builtins.str", "String": "builtins.str", "char": "builtins.str",
            **{f"{sign}{bits}": "builtins.int" for sign in "iu"
               for bits in ("8", "16", "32", "64", "128", "size")}}


def _python_type(rust, classes):
    """The Python annotation of a library type text, or None when it has none."""
    text = re.sub(r"\s+", "", rust)
    text = re.sub(r"^&(?:'\w+)?(?:mut)?", "", text).removeprefix("crate::")
    if text in _SCALARS:
        return _SCALARS[text]
    if text in classes:
        return classes[text]
    for wrapper, form in (("Option<", "typing.Optional[{}]"), ("Vec<", "typing.Sequence[{}]")):
        if text.startswith(wrapper) and text.endswith(">"):
            inner = _python_type(text[len(wrapper):-1], classes)
            return form.format(inner) if inner else None
    if text.startswith("[") and text.endswith("]"):
        inner = _python_type(text[1:-1], classes)
        return f"typing.Sequence[{inner}]" if inner else None
    return None


def _parameter_types(module, document):
    """(owner class name or "", function name) -> {parameter name: annotation}."""
    entries = document["entries"]
    classes = {re.sub(r"\s+", "", row["rust_path"]).removeprefix("crate::"): row["python_name"]
               for row in entries if row["item"] == "type" and hasattr(module, row["python_name"])}
    class_names = {row["semantic_id"].removeprefix("types."): row["python_name"]
                   for row in entries if row["item"] == "type"}
    found = {}
    for row in entries:
        if row["item"] != "callable" or not row["parameters"]:
            continue
        if row["owner"] == "module":
            owner = ""
        elif row["owner"] == "molecule":
            owner = "Molecule"
        else:
            prefix = row["semantic_id"].rpartition(".")[0]
            owner = class_names.get(prefix, prefix)
        types = {parameter["name"]: _python_type(parameter["type"], classes)
                 for parameter in row["parameters"]}
        found[owner, row["python_name"]] = {name: text for name, text in types.items() if text}
    return found


def _signature(function, *, method, types=None):
    """The parameter list of function as stub text, or None when unknown;
    types maps parameter names to their annotations."""
    types = types or {}
    try:
        signature = inspect.signature(function)
    except (TypeError, ValueError):
        return None
    parameters = list(signature.parameters.values())
    if method and (not parameters or parameters[0].kind not in
                   (inspect.Parameter.POSITIONAL_ONLY, inspect.Parameter.POSITIONAL_OR_KEYWORD)):
        return None
    text = []
    star = False
    slash = False
    for index, parameter in enumerate(parameters):
        kind = parameter.kind
        if slash is False and kind is not inspect.Parameter.POSITIONAL_ONLY and index and \
                parameters[index - 1].kind is inspect.Parameter.POSITIONAL_ONLY:
            text.append("/")
            slash = True
        if kind is inspect.Parameter.KEYWORD_ONLY and not star:
            text.append("*")
            star = True
        name = parameter.name
        if method and index == 0:
            name = name.lstrip("$")
        if kind is inspect.Parameter.VAR_POSITIONAL:
            text.append("*" + name)
            star = True
        elif kind is inspect.Parameter.VAR_KEYWORD:
            text.append("**" + name)
        else:
            annotation = types.get(name)
            if annotation and parameter.default is None and not annotation.startswith("typing.Optional["):
                # A None default makes the argument optional, whatever the library type says.
                annotation = f"typing.Optional[{annotation}]"
            annotated = f"{name}: {annotation}" if annotation else name
            if parameter.default is inspect.Parameter.empty:
                text.append(annotated)
            else:
                text.append(f"{annotated}={_default(parameter.default)}")
    if parameters and parameters[-1].kind is inspect.Parameter.POSITIONAL_ONLY:
        text.append("/")
    return ", ".join(text)


def _default(value):
    if value is None or isinstance(value, _VALUE_TYPES) and len(repr(value)) < 60:
        return repr(value)
    return "..."


def _annotation(value):
    if value is None:
        return "None"
    kind = type(value)
    if kind in _VALUE_TYPES:
        return f"builtins.{kind.__name__}"
    if kind.__module__ == "tarvex" and getattr(tarvex, kind.__name__, None) is kind:
        return kind.__name__
    if kind in (list, tuple, dict, frozenset, set):
        return f"builtins.{kind.__name__}[typing.Any]" if kind is not dict else \
            "builtins.dict[typing.Any, typing.Any]"
    return "typing.Any"


def _function(name, function, indent, *, decorator=None, method, types=None):
    arguments = _signature(function, method=method, types=types)
    if arguments is None:
        arguments = "self, *args, **kwargs" if method else "*args, **kwargs"
    lines = [f"{indent}@{decorator}"] if decorator else []
    returns = " -> None" if name == "__init__" else ""
    lines.append(f"{indent}def {name}({arguments}){returns}: ...")
    return lines


def _base_name(base):
    if base.__module__ == "builtins":
        return f"builtins.{base.__name__}"
    if base.__module__ == "tarvex":
        return base.__name__
    return f"{base.__module__}.{base.__qualname__}"


def _class(cls, fields, parameter_types):
    bases = [base for base in cls.__bases__ if base is not object]
    head = f"class {cls.__name__}({', '.join(_base_name(base) for base in bases)}):" \
        if bases else f"class {cls.__name__}:"
    lines = [head]
    # A class that cannot be subclassed is final; one whose instances differ
    # in layout from its base's cannot be a second base of a class.
    base = cls.__base__
    if not cls.__flags__ & _BASETYPE:
        lines.insert(0, "@typing.final")
    elif (cls.__basicsize__, cls.__itemsize__) != (base.__basicsize__, base.__itemsize__) \
            and not (issubclass(cls, enum.Enum) and len(cls)):
        lines.insert(0, "@typing_extensions.disjoint_base")
    head_lines = len(lines)
    own = vars(cls)
    python_defined = (types.FunctionType, staticmethod)
    if not isinstance(own.get("__new__"), python_defined) and \
            not isinstance(own.get("__init__"), python_defined) and not issubclass(cls, BaseException):
        # A native class: its constructor's parameters are those of the class.
        try:
            construct = inspect.signature(cls)
        except (TypeError, ValueError):
            construct = None
        if construct is not None and not any(
                parameter.kind is inspect.Parameter.VAR_POSITIONAL
                for parameter in construct.parameters.values()):
            arguments = _signature(cls, method=False)
            lines.append(f"    def __new__(cls{', ' + arguments if arguments else ''})"
                         " -> typing_extensions.Self: ...")

    def annotations(name):
        return parameter_types.get((cls.__name__, name))

    if issubclass(cls, enum.Enum):
        lines += [f"    {member.name} = {_default(member.value)}" for member in cls]
    for name in sorted(own):
        if name.startswith("_") and name not in _SPECIAL:
            continue
        value = own[name]
        if issubclass(cls, enum.Enum) and name in cls.__members__:
            continue
        if isinstance(value, cls):  # a member of an enum-like class
            lines.append(f"    {name}: typing.ClassVar[{cls.__name__}]")
            continue
        if name in ("__init__", "__new__") and not isinstance(value, (types.FunctionType, staticmethod)):
            continue
        if name == "__new__":
            function = value.__func__ if isinstance(value, staticmethod) else value
            arguments = _signature(function, method=True) or "cls, *args, **kwargs"
            lines.append(f"    def __new__({arguments}) -> typing_extensions.Self: ...")
            continue
        if name == "__match_args__":
            lines.append(f"    __match_args__ = {value!r}")
            continue
        if name == "__hash__" and value is None:
            lines.append("    __hash__: typing.ClassVar[None]")
            continue
        if isinstance(value, staticmethod):
            lines += _function(name, value.__func__, "    ", decorator="staticmethod", method=False,
                               types=annotations(name))
        elif isinstance(value, (classmethod, types.ClassMethodDescriptorType)):
            arguments = _signature(getattr(cls, name), method=False)  # bound: no cls
            lines += ["    @classmethod",
                      f"    def {name}(cls{', ' + arguments if arguments else ''}): ..."
                      if arguments is not None else f"    def {name}(cls, *args, **kwargs): ..."]
        elif isinstance(value, _METHOD_KINDS) or hasattr(value, "_configuration_contract"):
            # A keyword call form binds as a method; its signature is its
            # native short form's.
            if isinstance(value, types.BuiltinFunctionType):
                lines += _function(name, value, "    ", decorator="staticmethod", method=False,
                                   types=annotations(name))
            else:
                lines += _function(name, value, "    ", method=True, types=annotations(name))
        elif isinstance(value, types.WrapperDescriptorType):
            lines += _function(name, value, "    ", method=True)
        elif name in fields:
            if fields[name] is not None:
                lines.append(f"    {name}: {fields[name]}")
        elif isinstance(value, property) and value.fset is None:
            # A read-only Python property (the context fields of some errors).
            lines += ["    @property", f"    def {name}(self) -> typing.Any:", "        ..."]
        elif isinstance(value, _DATA_KINDS):
            lines.append(f"    {name}: typing.Any")
        else:
            lines.append(f"    {name}: typing.ClassVar[{_annotation(value)}]")
    if len(lines) == head_lines:
        lines.append("    ...")
    return lines


def stub_text(module, document):
    """The stub of module before the configuration declarations."""
    aliases = {row["name"] for row in document["python_aliases"]}
    fields = {}
    for row in document["entries"]:
        if row["role"] == "parameter" and row["python_fields"] is not None:
            # A field alias is declared by _configuration_declarations.
            fields[row["python_name"]] = {
                **{alias: None for field in row["python_fields"] for alias in field["aliases"]},
                **{field["name"]: field["type"] for field in row["python_fields"]}}
    parameter_types = _parameter_types(module, document)
    lines = ["# Written by python/tools/write_stub.py from the built module.",
             "import builtins", "import enum", "import typing", "import typing_extensions", ""]
    exported = [name for name in module.__all__ if name not in aliases]
    lines.append(f"__all__ = {exported!r}")
    lines.append("")
    for name in sorted(vars(module)):
        value = getattr(module, name)
        if name in aliases or name.startswith("_") and name not in module.__all__ \
                and name != "__version__":
            continue
        if isinstance(value, type) and value.__module__ == "tarvex" and value.__name__ == name:
            lines += ["", *_class(value, fields.get(name, {}), parameter_types), ""]
        elif isinstance(value, type):
            lines.append(f"{name}: type[{_base_name(value)}]")
        elif callable(value) and not isinstance(value, type):
            lines += _function(name, value, "", method=False, types=parameter_types.get(("", name)))
        else:
            lines.append(f"{name}: {_annotation(value)}")
    return "\n".join(lines) + "\n"


def installed(module, document):
    """The document without what the module does not hold yet.

    While some domains are still being built, the manifest describes classes,
    call forms and aliases the projection passed over; the stub describes the
    module as it is.
    """
    projection = sys.modules["_tarvex_configuration"]
    entries = document["entries"]
    class_names = {row["semantic_id"].removeprefix("types."): row["python_name"]
                   for row in entries if row["item"] == "type"}
    missing = set()
    for base, _target, _configurations in projection.pairs(entries, document["keywords"]):
        try:
            owner = projection._pair_owner(module, base, class_names)
        except AttributeError:
            owner = None
        if not hasattr(getattr(owner, base["python_name"], None), "_configuration_contract"):
            missing.add(base["semantic_id"])
    kept = [row for row in entries if row["semantic_id"] not in missing and
            (row["role"] != "parameter" or hasattr(module, row["python_name"]))]
    aliases = [row for row in document["python_aliases"] if hasattr(module, row["name"])]
    return {**document, "entries": kept, "python_aliases": aliases}


def finished(text):
    """The declared stub with what its syntax tree cannot carry: the comments
    that keep type checkers from objecting to unhashable classes, and, while
    the short forms of some writers take data arguments without a declared
    type, to a default call form as broad as the explicit one."""
    text = re.sub(r"^(\s*__hash__: typing\.ClassVar\[None\])$", r"\1  # type: ignore[assignment]",
                  text, flags=re.MULTILINE)
    return '# mypy: disable-error-code="overload-cannot-match"\n' + text


def main(arguments):
    manifest, output = arguments
    with open(manifest, encoding="utf-8") as handle:
        document = installed(tarvex, json.load(handle))
    text = tarvex._configuration_declarations(tarvex, stub_text(tarvex, document), document)
    text = finished(text)
    with open(output, "w", encoding="utf-8") as handle:
        handle.write(text)


if __name__ == "__main__":
    main(sys.argv[1:])
