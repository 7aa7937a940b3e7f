"""Writes the type stub of the tarvex module from the module itself.

    write_stub.py MANIFEST OUTPUT [RETURN_TABLE ...]

imports the built module, describes every class and function it holds from
their own signatures and the binding manifest (MANIFEST, the JSON document the
`tarvex_manifest` tool writes), and passes the text through the module's
`_configuration_declarations`, which adds the keyword call forms, the field
aliases and the enum-or-text inputs the configuration projection installed.
Nothing here names a class: a class the module gains is described the next
time the module is built.

What a callable returns cannot be read from the module, so it is data: each
binding folder keeps a return table (`python/src/<folder>/<folder>_returns.tsv`)
beside the code that builds the results. A row is a name and an annotation
separated by white space:

    Molecule.atom           Atom | None
    AlignmentAtomMap.probe_atom   int
    version                 str

The name is `Class.member` (a method, a static or class method, a getter or a
class attribute) or a bare module attribute, or `Class.member(parameter)` or
`function(parameter)` for what a parameter takes where the binding manifest
says less than the runtime accepts (an argument that takes a value of one of
the module's enum classes, given by its library type as text):

    MoleculeBatch.read_sdf(errors)    BatchErrorMode | str | None

An argument row applies to every declaration of the callable, the keyword
call forms built from it included. The binding declares in these rows what
each argument's conversion takes (an int for `__index__`, a path as a str
alone or as any os.PathLike, a sequence of its items ...); the manifest gives
the rest: the library types of the registry's parameter rows, and the fields
of the parameter classes, which their constructors take as keywords and their
`set_`/`with_` setters as `value`. The tests hold every argument row to the
module (tests/python/module/test_argument_rows.py): the callable must take a
value of each type the row gives, and refuse values of clearly other types.

A callable that gives another type for another type of argument has one
row per form, the parameter annotated, in the order of the overloads:

    FingerprintBatch.__getitem__(key: typing.SupportsIndex)    Fingerprint | None
    FingerprintBatch.__getitem__(key: slice)                   FingerprintBatch

A class whose records may be narrower than its default (a batch of valid
records holds molecules only) is generic in them, with a row giving the
default; its other rows name the parameter, and rows anywhere narrow it:

    MoleculeBatch[Record]                  Molecule | None
    MoleculeBatch.__iter__                 typing.Iterator[Record]
    MoleculeBatch.with_valid_records       MoleculeBatch[Molecule]

On an exception class, a row for a name the class does not hold declares an
attribute that the module sets on the instances it raises:

    SmilesError.kind    str

A tab ends a row's name, which may then hold blanks; without a tab the first
blank does. The annotation is a Python type expression over the builtin
types (`int`, `list[Atom]`, written bare), the module's classes, `Self`,
`None` and the `typing`, `numpy`, `types`, `collections.abc`, `os` and
`pathlib` modules. A getter's row is the type of the value it gives. The
special methods whose result and operand the language fixes (comparisons,
`__len__`, `__int__`, `__hash__` ...) need no row. A callable without a row
is written without a return annotation, which the tests refuse, as they
refuse a parameter without one.

Every parameter whose annotation names one of the module's enum classes (a
Python enum or an enum-like class) also admits the member's name as text, as
the runtime's enum arguments do; so does the setter of a configuration field
of such a type.
"""

import ast
import builtins
import copy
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
# What the data model fixes for these special methods.
_PROTOCOL_RETURNS = {
    "__init__": "None", "__setstate__": "None", "__len__": "builtins.int",
    "__length_hint__": "builtins.int", "__hash__": "builtins.int", "__int__": "builtins.int",
    "__index__": "builtins.int", "__float__": "builtins.float", "__bool__": "builtins.bool",
    "__contains__": "builtins.bool",
    **{name: "builtins.bool" for name in ("__eq__", "__ne__", "__lt__", "__le__", "__gt__", "__ge__")},
}
# What the data model says these special methods give, for a class whose
# return table does not say more (a pickling reduction of its own names the
# callable and arguments it rebuilds the object with).
_PROTOCOL_DEFAULT_RETURNS = {"__reduce__": "builtins.str | builtins.tuple[builtins.object, ...]",
                             "__getstate__": "builtins.object"}
# What the data model fixes for the operand of these special methods: any
# object is compared for equality; the module's classes answer no ordering
# comparison (their comparisons return NotImplemented for every operand, so
# the interpreter raises TypeError), and combine flags only with flags of
# their own class. "{cls}" stands for the class.
_PROTOCOL_OPERANDS = {
    "__eq__": "builtins.object", "__ne__": "builtins.object", "__contains__": "builtins.object",
    "__setstate__": "builtins.object",
    **{name: "typing_extensions.Never" for name in ("__lt__", "__le__", "__gt__", "__ge__")},
    **{name: "{cls}" for name in ("__and__", "__or__", "__xor__", "__rand__", "__ror__", "__rxor__")},
}
# Modules a return annotation may name, and the bare names it may use besides
# the module's own classes.
_ANNOTATION_MODULES = {"typing", "typing_extensions", "builtins", "numpy", "types", "collections",
                       "pathlib", "os"}
# Those of them the stub imports only when an annotation names them.
_IMPORTED_ON_USE = {"numpy": ("numpy", "numpy.typing"), "types": ("types",),
                    "collections": ("collections.abc",), "pathlib": ("pathlib",), "os": ("os",)}
_BUILTIN_TYPES = {name for name in dir(builtins) if isinstance(getattr(builtins, name), type)}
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
    for row in entries:
        if row["role"] != "parameter" or not row["python_fields"]:
            continue
        # A parameter class takes each field as its constructor's keyword and
        # as the value of the field's setter and copying setter, declared as
        # the field is (the library types of a constructor's row describe
        # the record, not what Python passes).
        owner = row["python_name"]
        declared = {field["name"]: field["type"] for field in row["python_fields"]}
        for constructor in ("__new__", "new"):
            found[owner, constructor] = {**found.get((owner, constructor), {}), **declared}
        for name, text in declared.items():
            for setter in (f"set_{name}", f"with_{name}"):
                found.setdefault((owner, setter), {}).setdefault("value", text)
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
            if annotation and parameter.default is None and not _admits_none(annotation):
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


def _operand_name(method):
    """The name of the operand of a special method: the parameter after the
    instance ("value" for the interpreter's own slots)."""
    try:
        parameters = list(inspect.signature(method).parameters)
    except (TypeError, ValueError):
        return "value"
    return parameters[1] if len(parameters) > 1 else "value"


def _union_members(node):
    """The members of a union written with |, in order (one for a non-union)."""
    if isinstance(node, ast.BinOp) and isinstance(node.op, ast.BitOr):
        return _union_members(node.left) + _union_members(node.right)
    return [node]


def _admits_none(annotation):
    """Whether an annotation text already admits None at its top level."""
    tree = ast.parse(annotation, mode="eval").body
    if isinstance(tree, ast.Subscript) and ast.unparse(tree.value) == "typing.Optional":
        return True
    return any(isinstance(member, ast.Constant) and member.value is None
               for member in _union_members(tree))


class _AnyAsObject(ast.NodeTransformer):
    """Replaces typing.Any by builtins.object, outside callable types unless
    `callables` (a callback handed in may give anything: its result is the
    module's to read)."""

    def __init__(self, callables=False):
        self.callables = callables

    def visit_Subscript(self, node):
        if ast.unparse(node.value) == "typing.Callable" and not self.callables:
            return node
        return self.generic_visit(node)

    def visit_Attribute(self, node):
        if ast.unparse(node) == "typing.Any":
            return ast.Attribute(ast.Name("builtins", ast.Load()), "object", ast.Load())
        return node


def _read_back(annotation):
    """A field's annotation as a value read back: a field that takes any
    object gives an object, which a type checker must narrow, rather than
    an untyped value (callables keep their any-result form)."""
    if "typing.Any" not in annotation:
        return annotation
    return ast.unparse(_AnyAsObject().visit(ast.parse(annotation, mode="eval")))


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


def _function(name, function, indent, *, decorator=None, method, types=None, returns=None,
              overloads=()):
    """The stub lines of a callable; `overloads` lists (parameter, its
    annotation, result) of the forms it takes, one overload each."""
    # A keyword call form is declared by its native short form's signature;
    # _configuration_declarations turns that into the form's overloads.
    if hasattr(function, "_configuration_contract"):
        function = function.__wrapped__
    if overloads:
        lines = []
        for parameter, annotation, result in overloads:
            lines += [f"{indent}@typing.overload",
                      *_function(name, function, indent, decorator=decorator, method=method,
                                 types={**(types or {}), parameter: annotation}, returns=result)]
        return lines
    arguments = _signature(function, method=method, types=types)
    if arguments is None:
        arguments = "self, *args, **kwargs" if method else "*args, **kwargs"
    lines = [f"{indent}@{decorator}"] if decorator else []
    returns = _PROTOCOL_RETURNS.get(name, returns) or _PROTOCOL_DEFAULT_RETURNS.get(name)
    lines.append(f"{indent}def {name}({arguments}){f' -> {returns}' if returns else ''}: ...")
    return lines


def _is_data_descriptor(value):
    """A class attribute that gives each instance a value (a getter of a
    named tuple's field, for one), rather than being the value itself."""
    kind = type(value)
    return hasattr(kind, "__get__") and hasattr(kind, "__set__") and not callable(value)


def _base_name(base):
    if base.__module__ == "builtins":
        return f"builtins.{base.__name__}"
    if base.__module__ == "tarvex":
        return base.__name__
    return f"{base.__module__}.{base.__qualname__}"


def _class(cls, fields, parameter_types, returns):
    bases = [base for base in cls.__bases__ if base is not object]
    named_tuple = issubclass(cls, tuple) and hasattr(cls, "_fields")
    generic = returns.type_parameter(cls.__name__) if isinstance(returns, ReturnTables) else None
    if named_tuple:
        # A named tuple is declared as one, so that its items keep their types.
        bases = []
        written = ["typing.NamedTuple"]
    else:
        # A class generic in the type of its records (a batch of valid records
        # yields molecules only) names its type variable, which stub_text declares.
        written = [_base_name(base) for base in bases] + ([f"typing.Generic[{generic[0]}]"] if generic else [])
    head = f"class {cls.__name__}({', '.join(written)}):" if written else f"class {cls.__name__}:"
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

    def returned(name):
        return returns.get(f"{cls.__name__}.{name}")

    def overloads(name):
        return returns.overloads(f"{cls.__name__}.{name}") if isinstance(returns, ReturnTables) else []

    def annotations(name):
        found = parameter_types.get((cls.__name__, name))
        if name in _PROTOCOL_OPERANDS:
            found = {_operand_name(getattr(cls, name)): _PROTOCOL_OPERANDS[name].format(cls=cls.__name__),
                     **(found or {})}
        return _arguments_of(returns, f"{cls.__name__}.{name}", found)

    python_defined = (types.FunctionType, staticmethod)
    if named_tuple:
        lines += [f"    {name}: {returned(name) or 'typing.Any'}" for name in cls._fields]
    elif not isinstance(own.get("__new__"), python_defined) and \
            not isinstance(own.get("__init__"), python_defined) and not issubclass(cls, BaseException):
        # A native class: its constructor's parameters are those of the class.
        try:
            construct = inspect.signature(cls)
        except (TypeError, ValueError):
            construct = None
        if construct is not None and not any(
                parameter.kind is inspect.Parameter.VAR_POSITIONAL
                for parameter in construct.parameters.values()):
            arguments = _signature(cls, method=False, types=annotations("__new__"))
            lines.append(f"    def __new__(cls{', ' + arguments if arguments else ''})"
                         " -> typing_extensions.Self: ...")

    if issubclass(cls, enum.Enum):
        lines += [f"    {member.name} = {_default(member.value)}" for member in cls]
    for name in sorted(own):
        if name.startswith("_") and name not in _SPECIAL:
            continue
        if named_tuple and (name in cls._fields or name in ("__new__", "__match_args__")):
            continue
        value = own[name]
        if issubclass(cls, enum.Enum) and name in cls.__members__:
            continue
        if isinstance(value, cls):  # a member of an enum-like class
            lines.append(f"    {name}: typing.ClassVar[{cls.__name__}]")
            continue
        if name in ("__init__", "__new__") and not isinstance(value, (types.FunctionType, staticmethod)):
            continue
        if name == "__new__" and issubclass(cls, enum.Enum):
            # An enum class is called with a value to look its member up.
            lines.append("    def __new__(cls, value: builtins.object) -> typing_extensions.Self: ...")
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
                               types=annotations(name), returns=returned(name))
        elif isinstance(value, (classmethod, types.ClassMethodDescriptorType)):
            arguments = _signature(getattr(cls, name), method=False,  # bound: no cls
                                   types=annotations(name))
            result = f" -> {returned(name)}" if returned(name) else ""
            lines += ["    @classmethod",
                      f"    def {name}(cls{', ' + arguments if arguments else ''}){result}: ..."
                      if arguments is not None else f"    def {name}(cls, *args, **kwargs){result}: ..."]
        elif isinstance(value, _METHOD_KINDS) or hasattr(value, "_configuration_contract"):
            # A keyword call form binds as a method.
            if isinstance(value, types.BuiltinFunctionType):
                lines += _function(name, value, "    ", decorator="staticmethod", method=False,
                                   types=annotations(name), returns=returned(name))
            else:
                lines += _function(name, value, "    ", method=True, types=annotations(name),
                                   returns=returned(name), overloads=overloads(name))
        elif isinstance(value, types.WrapperDescriptorType):
            lines += _function(name, value, "    ", method=True, types=annotations(name),
                               returns=returned(name), overloads=overloads(name))
        elif name in fields:
            if fields[name] is not None:
                lines.append(f"    {name}: {fields[name]}")
        elif isinstance(value, property) and value.fset is None:
            # A read-only Python property (the context fields of some errors).
            lines += ["    @property", f"    def {name}(self) -> {returned(name) or 'typing.Any'}:",
                      "        ..."]
        elif isinstance(value, _DATA_KINDS) or _is_data_descriptor(value):
            lines.append(f"    {name}: {returned(name) or 'typing.Any'}")
        elif returned(name):
            lines.append(f"    {name}: typing.ClassVar[{returned(name)}]")
        else:
            lines.append(f"    {name}: typing.ClassVar[{_annotation(value)}]")
    if issubclass(cls, BaseException) and isinstance(returns, ReturnTables):
        # What the module sets on an error when it raises it.
        lines += [f"    {name}: {annotation}"
                  for name, annotation in sorted(returns.attributes(cls.__name__, own).items())]
    if len(lines) == head_lines:
        lines.append("    ...")
    return lines


def stub_text(module, document, returns=None):
    """The stub of module before the configuration declarations; returns maps
    `Class.member` and module attribute names to annotation texts."""
    returns = {} if returns is None else returns
    aliases = {row["name"] for row in document["python_aliases"]}
    fields = {}
    for row in document["entries"]:
        if row["role"] == "parameter" and row["python_fields"] is not None:
            # A field alias is declared by _configuration_declarations.
            fields[row["python_name"]] = {
                **{alias: None for field in row["python_fields"] for alias in field["aliases"]},
                **{field["name"]: _read_back(field["type"]) for field in row["python_fields"]}}
    parameter_types = _parameter_types(module, document)
    lines = ["# Written by python/tools/write_stub.py from the built module.",
             "import builtins", "import enum", "import typing", "import typing_extensions", ""]
    exported = [name for name in module.__all__ if name not in aliases]
    lines.append(f"__all__ = {exported!r}")
    lines.append("")
    if isinstance(returns, ReturnTables):
        # The record types of the classes generic in them; a record type may
        # narrow to a subtype (a batch of valid records is a batch).
        for variable, default in sorted(returns.type_parameters.values()):
            lines.append(f"{variable} = typing_extensions.TypeVar({variable!r}, covariant=True, "
                         f"default={default})")
    for name in sorted(vars(module)):
        value = getattr(module, name)
        if name in aliases or name.startswith("_") and name not in module.__all__ \
                and name != "__version__":
            continue
        if isinstance(value, type) and value.__module__ == "tarvex" and value.__name__ == name:
            lines += ["", *_class(value, fields.get(name, {}), parameter_types, returns), ""]
        elif isinstance(value, type):
            lines.append(f"{name}: type[{_base_name(value)}]")
        elif callable(value) and not isinstance(value, type):
            lines += _function(name, value, "", method=False,
                               types=_arguments_of(returns, name, parameter_types.get(("", name))),
                               returns=returns.get(name))
        else:
            lines.append(f"{name}: {returns.get(name) or _annotation(value)}")
    text = "\n".join(lines) + "\n"
    imports = [f"import {name}" for root, names in sorted(_IMPORTED_ON_USE.items())
               if re.search(rf"\b{root}\.", text) for name in names]
    return text.replace("import typing_extensions\n", "import typing_extensions\n" +
                        "".join(line + "\n" for line in imports), 1)


class ReturnTables(dict):
    """The rows of the return tables, name to annotation text, remembering
    which names the stub asked for."""

    def __init__(self, rows=()):
        super().__init__(rows)
        self.asked = set()
        # Callable name -> {parameter: row name} of the argument rows, and
        # -> [(parameter, annotation, row name)] of its overload rows.
        self._arguments = {}
        self._overloads = {}
        # Class name -> (type variable, default) of a class generic in its records.
        self.type_parameters = {}
        for name in self:
            if generic := _type_parameter_of(name):
                self.type_parameters[generic[0]] = (_type_variable(*generic), super().get(name))
                continue
            callable_name, _, parameter = name.partition("(")
            if not parameter:
                continue
            parameter, colon, annotation = parameter.removesuffix(")").partition(":")
            if colon:
                self._overloads.setdefault(callable_name, []).append((parameter, annotation.strip(), name))
            else:
                self._arguments.setdefault(callable_name, {})[parameter] = name

    def type_parameter(self, class_name):
        """(type variable, default) of a class generic in its records, or None."""
        found = self.type_parameters.get(class_name)
        if found:
            self.asked.add(next(name for name in self if name.startswith(f"{class_name}[")))
        return found

    def overloads(self, name):
        """[(parameter, its annotation, result)] of the overload rows of callable `name`."""
        found = self._overloads.get(name, [])
        self.asked.update(row for _, _, row in found)
        return [(parameter, annotation, super().get(row)) for parameter, annotation, row in found]

    def attributes(self, class_name, present):
        """{name: annotation} of the rows `Class.name` whose name the class
        does not hold: attributes its instances are given when they are made."""
        found = {}
        for name in self:
            owner, dot, attribute = name.partition(".")
            if owner == class_name and dot and attribute.isidentifier() and attribute not in present:
                found[attribute] = self.get(name)
        return found

    def get(self, name, default=None):
        self.asked.add(name)
        return super().get(name, default)

    def arguments(self, name, found=None):
        """The parameter annotations of callable `name`: `found` (those the
        manifest gives) with the argument rows given for it on top."""
        rows = self._arguments.get(name)
        if not rows:
            return found
        merged = dict(found or {})
        for parameter, row in rows.items():
            merged[parameter] = self.get(row)
        return merged


def _arguments_of(returns, name, found=None):
    """`ReturnTables.arguments` for a plain mapping of rows too."""
    return returns.arguments(name, found) if isinstance(returns, ReturnTables) else found


class _Qualify(ast.NodeTransformer):
    """Qualifies the builtin names of an annotation (a class body may shadow
    them) and spells Self as the stub imports it; a name that neither the
    module nor the allowed modules know raises ValueError."""

    def __init__(self, module, where, local=None):
        self.module = module
        self.where = where
        self.local = local or {}

    def visit_Attribute(self, node):
        root = node
        while isinstance(root, ast.Attribute):
            root = root.value
        if not isinstance(root, ast.Name) or root.id not in _ANNOTATION_MODULES:
            raise ValueError(f"{self.where}: {ast.unparse(node)!r} is not a name of an allowed module")
        return node

    def visit_Name(self, node):
        own = isinstance(getattr(self.module, node.id, None), type)
        if node.id in self.local:
            return ast.Name(self.local[node.id], ast.Load())
        if node.id == "Self":
            return ast.Attribute(ast.Name("typing_extensions", ast.Load()), "Self", ast.Load())
        if node.id in _BUILTIN_TYPES and not own:
            return ast.Attribute(ast.Name("builtins", ast.Load()), node.id, ast.Load())
        if not own:
            raise ValueError(f"{self.where}: {node.id!r} is neither a class of the module nor a builtin type")
        return node


def _qualified(text, module, where, local=None):
    """The annotation text as the stub writes it (see _Qualify); `local` maps
    the type parameters a row may name to their type variables."""
    try:
        tree = ast.parse(text, mode="eval")
    except SyntaxError as error:
        raise ValueError(f"{where}: {text!r} is not a type expression") from error
    return ast.unparse(_Qualify(module, where, local).visit(tree))


# A row's name: `name`, `name(parameter)`, `name(parameter: annotation)` (one
# overload of the callable, for arguments of that type) or `Class[Parameter]`
# (the class is generic in the type of its records; the row gives the default).
_ROW_NAME = re.compile(r"[A-Za-z_][\w.]*(\([A-Za-z_]\w*(:[^()]+)?\)|\[[A-Za-z_]\w*\])?")


def read_return_tables(module, paths):
    """The rows of the return tables at paths, annotations qualified; a name
    given twice or a malformed row raises ValueError."""
    found = []
    for path in paths:
        with open(path, encoding="utf-8") as handle:
            for number, line in enumerate(handle, 1):
                line = line.strip()
                if not line or line.startswith("#"):
                    continue
                where = f"{path}:{number}"
                # A tab ends the name, which may then hold blanks (an
                # overload's annotation); without one, the first blank does.
                name, _, text = line.partition("\t") if "\t" in line else line.partition(" ")
                name, text = name.strip(), text.strip()
                if not text:
                    raise ValueError(f"{where}: {name!r} has no annotation")
                if not _ROW_NAME.fullmatch(name):
                    raise ValueError(f"{where}: {name!r} is neither a name nor a name(parameter)")
                found.append((name, text, where))
    # Rows of a class generic in its records may name its type parameter.
    parameters = {generic[0]: {generic[1]: _type_variable(*generic)}
                  for generic in map(_type_parameter_of, (name for name, _, _ in found)) if generic}
    rows = {}
    origin = {}
    for name, text, where in found:
        if name in rows:
            raise ValueError(f"{where}: {name!r} is also given at {origin[name]}")
        local = parameters.get(name.partition("[")[0].partition(".")[0], {})
        head, _, parameter = name.partition("(")
        parameter, colon, annotation = parameter.removesuffix(")").partition(":")
        if colon:
            # An overload row: the parameter's annotation is qualified as well.
            name = f"{head}({parameter}: {_qualified(annotation.strip(), module, where, local)})"
            if name in rows:
                raise ValueError(f"{where}: {name!r} is also given at {origin[name]}")
        rows[name] = _qualified(text, module, where, local)
        origin[name] = where
    return ReturnTables(rows)


def _type_parameter_of(name):
    """(class, parameter) of a row `Class[Parameter]`, or None."""
    owner, bracket, parameter = name.partition("[")
    return (owner, parameter.removesuffix("]")) if bracket and "(" not in name else None


def _type_variable(owner, parameter):
    """The stub's name for type parameter `parameter` of class `owner`."""
    return f"_{owner}{parameter}"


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


def _enum_classes(module):
    """The names of the module's enum classes: Python enums and the
    enum-like classes (with their `_enum_string_values`)."""
    names = set()
    for name in dir(module):
        value = getattr(module, name, None)
        if isinstance(value, type) and (issubclass(value, enum.Enum) or
                                        hasattr(value, "_enum_string_values")):
            names.add(name)
    return names


class _AdmitNames(ast.NodeTransformer):
    """Lets every enum class an annotation names also admit text, once per
    union, leaving callback types alone (what a callback is given is not
    taken from the caller)."""

    _TEXT = "builtins.str"

    def __init__(self, enum_names):
        self.enum_names = enum_names

    def visit_Subscript(self, node):
        if ast.unparse(node.value) == "typing.Callable":
            return node
        return self.generic_visit(node)

    def visit_Attribute(self, node):
        return node

    def visit_Name(self, node):
        if node.id not in self.enum_names:
            return node
        return ast.BinOp(node, ast.BitOr(), ast.parse(self._TEXT, mode="eval").body)

    def visit_BinOp(self, node):
        if not isinstance(node.op, ast.BitOr):
            return self.generic_visit(node)
        members = []
        for member in _union_members(node):
            for part in _union_members(self.visit(member)):
                if all(ast.dump(part) != ast.dump(kept) for kept in members):
                    members.append(part)
        union = members[0]
        for member in members[1:]:
            union = ast.BinOp(union, ast.BitOr(), member)
        return union


def _admitting_names(annotation, enum_names):
    if annotation is None or not any(isinstance(node, ast.Name) and node.id in enum_names
                                     for node in ast.walk(annotation)):
        return annotation
    return ast.fix_missing_locations(_AdmitNames(enum_names).visit(copy.deepcopy(annotation)))


def enum_text_inputs(module, text, document):
    """The declared stub with every parameter that takes a value of an enum
    class also taking its name as text, and the configuration fields of such
    a type declared as a property whose setter does (the value read back
    keeps its type)."""
    enum_names = _enum_classes(module)
    fields = {row["python_name"]: {field["name"] for field in row["python_fields"]}
              for row in document["entries"] if row["role"] == "parameter" and row["python_fields"]}
    tree = ast.parse(text)

    def widen(body, field_names):
        result = []
        for node in body:
            if isinstance(node, ast.ClassDef):
                node.body = widen(node.body, fields.get(node.name, set()))
            elif isinstance(node, (ast.FunctionDef, ast.AsyncFunctionDef)):
                arguments = node.args
                for argument in (*arguments.posonlyargs, *arguments.args, *arguments.kwonlyargs):
                    argument.annotation = _admitting_names(argument.annotation, enum_names)
            elif isinstance(node, ast.AnnAssign) and isinstance(node.target, ast.Name) \
                    and node.target.id in field_names:
                taken = _admitting_names(node.annotation, enum_names)
                if taken is not node.annotation:
                    name = node.target.id
                    result += ast.parse(
                        f"@property\ndef {name}(self) -> {ast.unparse(node.annotation)}: ...\n"
                        f"@{name}.setter\ndef {name}(self, value: {ast.unparse(taken)}) -> None: ...\n").body
                    continue
            result.append(node)
        return result

    tree.body = widen(tree.body, set())
    return ast.unparse(ast.fix_missing_locations(tree)) + "\n"


def parameters_take_objects(text):
    """The stub with every parameter that takes any value declared as taking
    an object, which admits the same arguments without leaving an untyped
    name in the declaration (the declared field types of some parameter
    classes, a callback or a random source, say typing.Any)."""
    tree = ast.parse(text)
    for node in ast.walk(tree):
        if isinstance(node, (ast.FunctionDef, ast.AsyncFunctionDef)):
            arguments = node.args
            for argument in (*arguments.posonlyargs, *arguments.args, *arguments.kwonlyargs):
                if argument.annotation is not None and "typing.Any" in ast.unparse(argument.annotation):
                    argument.annotation = _AnyAsObject(callables=True).visit(argument.annotation)
    return ast.unparse(ast.fix_missing_locations(tree)) + "\n"


def finished(text):
    """The declared stub with what its syntax tree cannot carry: the comments
    that keep type checkers from objecting to unhashable classes, and to the
    keyword call forms of the batch writers, whose short forms take every
    keyword themselves, so that the default form already admits each call."""
    text = re.sub(r"^(\s*__hash__: typing\.ClassVar\[None\])$", r"\1  # type: ignore[assignment]",
                  text, flags=re.MULTILINE)
    return '# mypy: disable-error-code="overload-cannot-match"\n' + text


def main(arguments):
    manifest, output, *tables = arguments
    with open(manifest, encoding="utf-8") as handle:
        document = installed(tarvex, json.load(handle))
    returns = read_return_tables(tarvex, tables)
    text = tarvex._configuration_declarations(tarvex, stub_text(tarvex, document, returns), document)
    text = finished(parameters_take_objects(enum_text_inputs(tarvex, text, document)))
    with open(output, "w", encoding="utf-8") as handle:
        handle.write(text)


if __name__ == "__main__":
    main(sys.argv[1:])
