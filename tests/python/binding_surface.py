"""Lists the module's whole surface as text: every attribute of the module, every
class with its bases and the attributes it defines (kind, text signature,
docstring), every function's signature and docstring, the values of enum-like
classes and read-only tables, and the answers of the registry tables.

A listing taken from one build and compared with another's shows any change a
caller could see in names, signatures, docstrings or tables."""

import inspect
import types

import tarvex

_REGISTRY_CALLS = ["feature_specs", "operation_specs", "support_matrix", "parity_matrix",
                   "operation_invariant_matrix"]


# Type flags a caller can observe (no instantiation, immutable, heap type,
# subclassable, garbage-collected, built-in subclass bits); the others (version
# tags, ready states) change while the interpreter runs.
_STABLE_FLAGS = (1 << 7) | (1 << 8) | (1 << 9) | (1 << 10) | (1 << 14) | (0xFF << 24)


def _text(value, depth=0):
    """A value with its public fields, for registry rows that repr only by address."""
    if isinstance(value, (list, tuple)) or type(value).__name__.endswith("Iter"):
        return "[" + ", ".join(_text(item, depth + 1) for item in value) + "]"
    if isinstance(value, (types.MappingProxyType, dict)):
        return "{" + ", ".join(f"{k!r}: {_text(v, depth + 1)}" for k, v in value.items()) + "}"
    if type(value).__module__ == "tarvex" and depth < 4:
        fields = []
        for attr in sorted(dir(type(value))):
            if attr.startswith("_"):
                continue
            try:
                field = getattr(value, attr)
            except Exception as error:  # a field that refuses to be read is part of the surface too
                fields.append(f"{attr}=<{type(error).__name__}>")
                continue
            if callable(field):
                continue
            fields.append(f"{attr}={_text(field, depth + 1)}")
        return type(value).__name__ + "(" + ", ".join(fields) + ")"
    return repr(value)


def _doc(obj):
    doc = getattr(obj, "__doc__", None)
    return "" if doc is None else repr(doc)


def _signature(obj):
    return repr(getattr(obj, "__text_signature__", None))


def _kind(value):
    if isinstance(value, (staticmethod,)):
        return "staticmethod"
    if isinstance(value, classmethod):
        return "classmethod"
    if isinstance(value, types.MethodDescriptorType):
        return "method"
    if isinstance(value, types.ClassMethodDescriptorType):
        return "classmethod-descriptor"
    if isinstance(value, types.GetSetDescriptorType):
        return "getset"
    if isinstance(value, types.MemberDescriptorType):
        return "member"
    if isinstance(value, types.WrapperDescriptorType):
        return "slot"
    if isinstance(value, property):
        return "property"
    if isinstance(value, (types.FunctionType, types.BuiltinFunctionType)):
        return "function"
    if hasattr(value, "_configuration_contract"):  # a native keyword call form
        return "call-form"
    return "value " + type(value).__name__


def _value_line(value):
    if isinstance(value, (int, float, str, bytes, bool, type(None), tuple, frozenset)):
        return repr(value)
    if isinstance(value, (types.MappingProxyType, dict)):
        return repr(sorted(((repr(k), repr(v)) for k, v in value.items())))
    return "<" + type(value).__name__ + ">"


def _class_lines(name, cls):
    lines = [f"class {name} bases={[b.__name__ for b in cls.__mro__[1:]]} "
             f"module={cls.__module__!r} flags={cls.__flags__ & _STABLE_FLAGS:#x}",
             f"  doc {_doc(cls)}", f"  signature {_signature(cls)}"]
    for attr in sorted(vars(cls)):
        if attr in ("__dict__", "__weakref__", "__module__"):
            continue
        value = vars(cls)[attr]
        kind = _kind(value)
        line = f"  {attr} {kind}"
        if kind.startswith("value"):
            if attr == "__doc__":
                continue
            line += " " + _value_line(value)
        else:
            target = value.__func__ if isinstance(value, (staticmethod, classmethod)) else value
            line += f" sig={_signature(target)} doc={_doc(target)}"
        lines.append(line)
    return lines


def listing():
    lines = [f"__all__ {tarvex.__all__!r}"]
    for name in sorted(vars(tarvex)):
        if name in ("__loader__", "__spec__", "__file__", "__builtins__", "__cached__", "__path__"):
            continue
        value = vars(tarvex)[name]
        if isinstance(value, type):
            lines.extend(_class_lines(name, value))
        elif callable(value):
            lines.append(f"function {name} kind={_kind(value)} sig={_signature(value)} doc={_doc(value)}")
        else:
            lines.append(f"attribute {name} {type(value).__name__} {_value_line(value)}")
    for call in _REGISTRY_CALLS:
        function = getattr(tarvex, call, None)
        if function is not None:
            lines.append(f"registry {call} {_text(function())}")
    return "\n".join(lines) + "\n"


if __name__ == "__main__":
    import sys
    sys.stdout.write(listing())
