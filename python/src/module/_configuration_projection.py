"""Canonical language call forms, derived from the linked binding registry.

Only argument normalisation and configuration display live here: the native
constructors validate every option, and the existing native configured method
performs the operation. The registry, handed over as the binding manifest, is
the sole inventory of the interface; nothing here names a class or a method of
its own. This module is held in the extension rather than imported from a
source checkout, so the installed module always matches its registry.
"""

import ast
import copy
import functools
import inspect
import re
import reprlib
import weakref

_SUFFIXES = ("_with_params_", "_with_options_", "_with_params", "_with_options")
_OWNER_GONE = "configuration owner no longer exists"


# ---------------------------------------------------------------------------
# Views: lists and dicts whose edits commit through the native field setter.


def _is_configuration_object(value):
    return hasattr(type(value), "_configuration_descriptors")


def _viewable(value):
    return isinstance(value, (list, dict)) or _is_configuration_object(value)


class _ConfigurationList(list):
    """A Python list whose edits commit through the native field setter."""

    _read = None
    _write = None

    def __copy__(self):
        return list(self)

    def __deepcopy__(self, memo):
        return copy.deepcopy(list(self), memo)

    def __reduce_ex__(self, protocol):
        return (list, (list(self),))


class _ConfigurationDict(dict):
    """A Python dict whose edits commit through the native field setter."""

    _read = None
    _write = None

    def __copy__(self):
        return dict(self)

    def __deepcopy__(self, memo):
        return copy.deepcopy(dict(self), memo)

    def __reduce_ex__(self, protocol):
        return (dict, (dict(self),))


def _mutator(base, name, refresh, returns_self):
    operation = getattr(base, name)

    def method(self, *args, **kwargs):
        attached = self._read is not None
        # Every edit runs on a fresh copy first, so a rejected value changes
        # neither the native object nor this view.
        candidate = self._read() if attached else base(self)
        result = operation(candidate, *args, **kwargs)
        if attached:
            self._write(candidate)
        else:
            refresh(self, candidate)
        return self if returns_self else result

    method.__name__ = name
    method.__qualname__ = f"{base.__name__}.{name}"
    method.__doc__ = getattr(operation, "__doc__", None)
    return method


def _refresh_list(view, fresh):
    fresh = list(fresh)
    old = list.copy(view)
    items = []
    for index, item in enumerate(fresh):
        if index < len(old):
            item = _refresh(old[index], item)
        items.append(_link(item, _element_read(view, index), _element_write(view, index)))
    for item in old[len(fresh):]:
        _detach(item)
    list.__setitem__(view, slice(None), items)


def _refresh_dict(view, fresh):
    fresh = dict(fresh)
    old = dict.copy(view)
    items = {}
    for key, item in fresh.items():
        if key in old:
            item = _refresh(old[key], item)
        items[key] = _link(item, _element_read(view, key), _element_write(view, key))
    for key, item in old.items():
        if key not in fresh:
            _detach(item)
    dict.clear(view)
    dict.update(view, items)


for _name in ("append", "extend", "insert", "pop", "remove", "clear", "reverse", "sort",
              "__setitem__", "__delitem__", "__iadd__", "__imul__"):
    setattr(_ConfigurationList, _name,
            _mutator(list, _name, _refresh_list, _name in ("__iadd__", "__imul__")))
for _name in ("update", "setdefault", "pop", "popitem", "clear", "__setitem__", "__delitem__",
              "__ior__"):
    setattr(_ConfigurationDict, _name, _mutator(dict, _name, _refresh_dict, _name == "__ior__"))
del _name


def _element_read(view, key):
    def read():
        parent = view._read
        if parent is None:
            item = view[key]
            return type(item)(item) if isinstance(item, (list, dict)) else item
        return parent()[key]

    return read


def _element_write(view, key):
    def write(value):
        view[key] = value

    return write


def _link(value, read, write):
    """Makes value a linked view (or linked object); returns what to store."""
    if isinstance(value, (_ConfigurationList, _ConfigurationDict)):
        value._read, value._write = read, write
        return value
    if isinstance(value, list):
        view = _ConfigurationList()
        view._read, view._write = read, write
        _refresh_list(view, value)
        return view
    if isinstance(value, dict):
        view = _ConfigurationDict()
        view._read, view._write = read, write
        _refresh_dict(view, value)
        return view
    if _is_configuration_object(value):
        value.__dict__["_configuration_link"] = (read, write)
    return value


def _detach(value):
    if isinstance(value, (_ConfigurationList, _ConfigurationDict)):
        value._read = value._write = None
        for item in (value.values() if isinstance(value, dict) else value):
            _detach(item)
    elif _is_configuration_object(value):
        value.__dict__.pop("_configuration_link", None)


def _refresh(value, fresh):
    """Brings value up to date with fresh; returns the object that stays."""
    cls = type(value)
    if cls is type(fresh) and hasattr(cls, "_configuration_descriptors"):
        value._configuration_replace(fresh)
        _refresh_views(value)
        return value
    if isinstance(value, _ConfigurationList) and isinstance(fresh, list):
        _refresh_list(value, fresh)
        return value
    if isinstance(value, _ConfigurationDict) and isinstance(fresh, dict):
        _refresh_dict(value, fresh)
        return value
    _detach(value)
    return fresh


def _refresh_views(owner):
    views = owner.__dict__.get("_configuration_views")
    if not views:
        return
    descriptors = type(owner)._configuration_descriptors
    for name, view in list(views.items()):
        fresh = descriptors[name].__get__(owner, type(owner))
        if _refresh(view, fresh) is not view and views.get(name) is view:
            del views[name]


# ---------------------------------------------------------------------------
# Live fields, aliases, restricted assignment and repr.


def _field_view(owner, name, native, value):
    view_ref = None

    def owner_died(_reference):
        view = view_ref() if view_ref is not None else None
        if view is not None:
            _detach(view)

    owner_ref = weakref.ref(owner, owner_died)

    def live_owner():
        current = owner_ref()
        if current is None:
            raise ReferenceError(_OWNER_GONE)
        return current

    def read():
        current = live_owner()
        return native.__get__(current, type(current))

    def write(new_value):
        setattr(live_owner(), name, new_value)

    view = _link(value, read, write)
    view_ref = weakref.ref(view)
    return view


def _live_property(name, native):
    def get(owner):
        value = native.__get__(owner, type(owner))
        if not _viewable(value):
            return value
        views = owner.__dict__.setdefault("_configuration_views", {})
        view = views.get(name)
        if view is not None:
            return view
        view = _field_view(owner, name, native, value)
        views[name] = view
        return view

    def set_(owner, value):
        link = owner.__dict__.get("_configuration_link")
        if link is not None:
            # A nested object commits a whole new copy into its parent; it
            # receives the value itself when the parent refreshes its views.
            read, write = link
            candidate = read()
            native.__set__(candidate, value)
            write(candidate)
            return
        native.__set__(owner, value)
        _refresh_views(owner)

    return property(get, set_, None, getattr(native, "__doc__", None))


def _alias_property(field, doc):
    def get(owner):
        return getattr(owner, field)

    def set_(owner, value):
        setattr(owner, field, value)

    return property(get, set_, None, doc)


def _restricted_setattr(allowed):
    def __setattr__(self, name, value):
        if name not in allowed:
            raise AttributeError(f"{type(self).__name__}: unknown configuration field {name!r}")
        object.__setattr__(self, name, value)

    return __setattr__


def _configuration_repr(fields):
    @reprlib.recursive_repr()
    def _configuration_repr(self):
        shown = ", ".join(f"{name}={getattr(self, name)!r}" for name in fields)
        return f"{type(self).__name__}({shown})"

    return _configuration_repr


def _install_fields(cls, row):
    if not hasattr(cls, "_configuration_replace"):
        raise TypeError(f"{row['python_name']}: native configuration view support missing")
    fields = row["python_fields"] or []
    # A second execution of the module finds the live properties in place;
    # it keeps projecting the native descriptors found the first time.
    earlier = cls.__dict__.get("_configuration_descriptors", {})
    descriptors = {field["name"]: earlier.get(field["name"]) or inspect.getattr_static(cls, field["name"])
                   for field in fields}
    cls._configuration_descriptors = descriptors
    for name, native in descriptors.items():
        setattr(cls, name, _live_property(name, native))
    allowed = set(descriptors)
    for field in fields:
        for alias in field["aliases"]:
            setattr(cls, alias,
                    _alias_property(field["name"], getattr(descriptors[field["name"]], "__doc__", None)))
            allowed.add(alias)
    cls.__setattr__ = _restricted_setattr(frozenset(allowed))


def _parameter_rows(entries):
    return [row for row in entries if row["role"] == "parameter"]


def install(module, document, *, complete=True, native_call_form=None):
    """Makes the parameter fields of module live and adds the call forms.

    With complete=False (a module still being built out) classes and methods
    the module does not have yet are passed over instead of failing. With
    native_call_form, each call form decides natively whether a call is a
    configured one (see _wrapper); without it, the Python wrapper decides.
    """
    entries = document["entries"]
    class_names = {row["semantic_id"].removeprefix("types."): row["python_name"]
                   for row in entries if row["item"] == "type"}
    for row in _parameter_rows(entries):
        if not complete and not hasattr(module, row["python_name"]):
            continue
        _install_fields(getattr(module, row["python_name"]), row)
    for row in _parameter_rows(entries):
        if row["feature"] != "cap-batch" and "cap-batch" not in row["required_capabilities"]:
            continue
        if not complete and not hasattr(module, row["python_name"]):
            continue
        fields = tuple(field["name"] for field in row["python_fields"] or [])
        getattr(module, row["python_name"])._configuration_repr = _configuration_repr(fields)
    _install_call_forms(module, document, class_names, complete, native_call_form)
    _install_aliases(module, document, complete)


# ---------------------------------------------------------------------------
# Keyword call forms.


def _compact(text):
    """A library type text in the form used for comparison."""
    text = re.sub(r"&\s*(?:'\w+\s*)?(?:mut\s+)?", "", text)
    return re.sub(r"\s+", "", text)


def pairs(entries, keywords=()):
    """Yields (short form, configured form, configurations) in entry order."""
    by_id = {row["semantic_id"]: row for row in entries}
    opt_in = {row["target"]: row["semantic_id"] for row in keywords}
    classes = {_compact(row["rust_path"]): row for row in _parameter_rows(entries)}
    for target in entries:
        if target["item"] != "callable":
            continue
        semantic_id = target["semantic_id"]
        for suffix in _SUFFIXES:
            if semantic_id.endswith(suffix):
                base_id = semantic_id[: -len(suffix)] + ("_" if suffix.endswith("_") else "")
                break
        else:
            base_id = opt_in.get(semantic_id)
            if base_id is None:
                continue
        base = by_id.get(base_id)
        if base is None:
            continue
        configurations = [(parameter, classes[_compact(parameter["type"])])
                          for parameter in target["parameters"] or ()
                          if _compact(parameter["type"]) in classes]
        if configurations:
            yield base, target, configurations


def _nested_class_name(field):
    text = "".join(field["type"].split())
    if text.startswith("typing.Optional[") and text.endswith("]"):
        text = text[len("typing.Optional["):-1]
    return text


def _keyword_options(configurations, by_python_name):
    """Per configuration parameter: keyword -> (field path, field object)."""
    offers = []
    for parameter, entry in configurations:
        offered = []

        def walk(row, path, chain):
            for field in row["python_fields"] or ():
                field_path = path + (field["name"],)
                for name in (field["name"], *field["aliases"]):
                    offered.append((name, field_path, field))
                nested = by_python_name.get(_nested_class_name(field))
                if nested is not None and nested["python_name"] not in chain:
                    walk(nested, field_path, chain + (row["python_name"],))

        walk(entry, (), ())
        offers.append((parameter["name"], offered))
    counts = {}
    direct = set()
    for _, offered in offers:
        for name, path, _field in offered:
            counts[name] = counts.get(name, 0) + 1
            if len(path) == 1:
                direct.add(name)
    options = {}
    for parameter_name, offered in offers:
        table = {}
        for name, path, field in offered:
            if len(path) == 1 or (name not in direct and counts[name] == 1):
                table[name] = (path, field)
        options[parameter_name] = table
    return options


def _make(cls, keywords):
    return cls(**keywords)


def _is_given(value):
    return value is not None


def _configuration_value(cls, row, given, module, by_python_name, make=_make, is_given=_is_given):
    """Builds a parameter object from (field path, value) pairs, each object
    made by make(class, keywords); is_given tells a value a call gave from
    one it left out."""
    paths = [path for path, _ in given]
    if len(set(paths)) != len(paths):
        raise TypeError("configuration field and its alias are mutually exclusive")
    keywords = {}
    groups = {}
    for path, value in given:
        if len(path) == 1:
            keywords[path[0]] = value
        else:
            groups.setdefault(path[0], []).append((path[1:], value))
    fields = {field["name"]: field for field in row["python_fields"] or ()}
    for name, group in groups.items():
        if is_given(keywords.get(name)):
            raise TypeError(f"{name} and its configuration keywords are mutually exclusive")
        nested = by_python_name[_nested_class_name(fields[name])]
        nested_cls = getattr(module, nested["python_name"])
        keywords[name] = _configuration_value(nested_cls, nested, group, module, by_python_name,
                                              make, is_given)
    return make(cls, keywords)


# The parameters of a call form, shared by its runtime signature and its
# declaration: one list of parameters cannot say that a position holds the
# short form's input in a plain call and a configuration object in a
# configured one, so each position keeps the short form's meaning.

_RECEIVERS = ("self", "cls")


def _translated(short_names, configured_names, config_names, exposed):
    """Short-form name -> configured-form name of the inputs the two forms
    name differently, paired in order when each side has as many."""
    short_data = [name for name in short_names
                  if name not in _RECEIVERS and name not in config_names and name not in exposed]
    configured_data = [name for name in configured_names
                       if name not in _RECEIVERS and name not in config_names]
    short_only = [name for name in short_data if name not in configured_data]
    configured_only = [name for name in configured_data if name not in short_data]
    return dict(zip(short_only, configured_only)) if len(short_only) == len(configured_only) else {}


def _keyword_inputs(short_positional, configured_positional, translate):
    """The configured form's positional parameters that the call form takes
    by keyword only: the first one the short form lacks that falls among the
    short form's own positional parameters (a positional argument there is
    the short form's), and every one after it (a configured call binds its
    positional arguments to the configured form's positions). Parameters
    past the short form's positional ones keep their positions."""
    short_name = {new: old for old, new in translate.items()}
    next_free = 0
    for index, name in enumerate(configured_positional):
        shared = short_name.get(name, name)
        if shared in short_positional:
            next_free = max(next_free, short_positional.index(shared) + 1)
        elif next_free < len(short_positional):
            return set(configured_positional[index:])
    return set()


def _all_fields_default(row):
    return all(field["default"] is not None for field in row["python_fields"] or ())


@functools.lru_cache(maxsize=None)
def _literal(text):
    """The value of a literal expression, or Ellipsis when it is none; the
    fields of the parameter classes share a few dozen default texts."""
    try:
        return ast.literal_eval(text)
    except (ValueError, SyntaxError):
        return ...


def _field_default(module, field):
    """The value of a field's default expression, or Ellipsis when it is not
    a literal or a name of the module."""
    text = field["default"]
    if text is None:
        return inspect.Parameter.empty
    value = _literal(text)
    if value is not ... or text == "...":
        return value
    value = module
    for name in text.split("."):
        value = getattr(value, name, ...)
    return value


def _call_form_signature(module, short_signature, configured_signature, config_rows, exposed,
                         translate):
    """Everything the call form accepts: the short form's parameters (an
    input the configured form names differently goes by the short form's
    name, which the form translates), the configured form's own parameters,
    and a keyword per exposed field. A parameter that a call may leave out
    but that has no value meaning "left out" defaults to Ellipsis."""
    kinds = inspect.Parameter
    positional_kinds = (kinds.POSITIONAL_ONLY, kinds.POSITIONAL_OR_KEYWORD)
    short = list(short_signature.parameters.values())
    # A field the short form takes as a required input is optional in a
    # configured call, which takes it from the configuration.
    short = [parameter.replace(default=...)
             if parameter.name in exposed and parameter.default is kinds.empty
             and parameter.kind in positional_kinds else parameter
             for parameter in short]
    # An exposed field the short form takes as a keyword has the field's default.
    short = [parameter.replace(default=_field_default(module, exposed[parameter.name]))
             if parameter.kind is kinds.KEYWORD_ONLY and parameter.name in exposed else parameter
             for parameter in short]
    taken = {parameter.name for parameter in short} | set(translate.values())
    configured = [parameter for parameter in configured_signature.parameters.values()
                  if parameter.name not in _RECEIVERS]
    by_keyword = _keyword_inputs(
        [parameter.name for parameter in short
         if parameter.kind in positional_kinds and parameter.name not in _RECEIVERS],
        [parameter.name for parameter in configured if parameter.kind in positional_kinds],
        translate)
    added_positional, added_keyword = [], []
    for parameter in configured:
        if parameter.name in taken:
            continue
        taken.add(parameter.name)
        if parameter.name in config_rows:
            default = None if _all_fields_default(config_rows[parameter.name]) else ...
        else:
            default = None if parameter.default is kinds.empty else parameter.default
        if parameter.name in by_keyword or parameter.kind is kinds.KEYWORD_ONLY:
            added_keyword.append(kinds(parameter.name, kinds.KEYWORD_ONLY, default=default))
        else:
            added_positional.append(kinds(parameter.name, kinds.POSITIONAL_OR_KEYWORD, default=default))
    for name, field in exposed.items():
        if name not in taken:
            taken.add(name)
            added_keyword.append(kinds(name, kinds.KEYWORD_ONLY, default=_field_default(module, field)))
    positional = [parameter for parameter in short if parameter.kind in positional_kinds]
    rest = [parameter for parameter in short if parameter.kind not in positional_kinds]
    variadic = [parameter for parameter in rest if parameter.kind is kinds.VAR_POSITIONAL]
    keyword = [parameter for parameter in rest if parameter.kind is kinds.KEYWORD_ONLY]
    mapping = [parameter for parameter in rest if parameter.kind is kinds.VAR_KEYWORD]
    return inspect.Signature([*positional, *added_positional, *variadic, *keyword, *added_keyword,
                              *mapping])


def _direct_layout(configured, configured_signature, config_classes):
    """(configured, arity, ((position, class), ...)) when the configured form
    takes positional inputs only, or None. A call that gives all of them
    positionally, an instance of its class in every configuration's place,
    is one the wrapper binds only to pass every argument on as it came: the
    native form sends it to the configured form directly."""
    parameters = list(configured_signature.parameters.values())
    positional = (inspect.Parameter.POSITIONAL_ONLY, inspect.Parameter.POSITIONAL_OR_KEYWORD)
    if not config_classes or any(parameter.kind not in positional for parameter in parameters):
        return None
    names = [parameter.name for parameter in parameters]
    if any(name not in names for name in config_classes):
        return None
    slots = tuple((names.index(name), cls) for name, cls in config_classes.items())
    return configured, len(names), slots


class _Unplanned(Exception):
    """A configured call whose layout depends on the values it passes."""


class _Placeholder:
    """Where a value of a planned call comes from: ("input", i) is the i-th
    argument as the call passes it (positional ones, then the keyword values
    in the order of their names), ("constant", i) and ("made", i) the i-th
    constant and parameter object of the plan."""

    __slots__ = ("kind", "index")

    def __init__(self, kind, index):
        self.kind, self.index = kind, index


def _call_plan(arrange, configured, count, names):
    """The layout of every configured call that passes count positional
    arguments and the keywords names, or None when the values decide it.

    The layout runs arrange on placeholders: binding arguments to
    parameters, splitting keywords among parameter objects and filling in
    defaults depend on the positions and names alone. Only whether a
    configuration was given depends on its value: a call that passes one is
    left to the wrapper, and so is one arrange refuses (the wrapper raises
    the error with the call's own values). The plan is
    (constants, steps, final), each step (class, indices, keyword names) a
    parameter object to make and final (configured, indices, keyword names)
    the configured call; an index counts the inputs, then the constants,
    then the objects made."""
    inputs = [_Placeholder("input", index) for index in range(count + len(names))]
    constants = []
    made = []

    def placed(value):
        if isinstance(value, _Placeholder):
            return value
        constants.append(value)
        return _Placeholder("constant", len(constants) - 1)

    def make(cls, keywords):
        made.append((cls, tuple(placed(value) for value in keywords.values()), tuple(keywords)))
        return _Placeholder("made", len(made) - 1)

    def is_given(value):
        if isinstance(value, _Placeholder):
            raise _Unplanned
        return value is not None

    try:
        args, kwargs = arrange(tuple(inputs[:count]), dict(zip(names, inputs[count:])), make,
                               is_given)
    except Exception:
        return None
    final = (configured, tuple(placed(value) for value in (*args, *kwargs.values())),
             tuple(kwargs))
    offsets = {"input": 0, "constant": len(inputs), "made": len(inputs) + len(constants)}

    def indices(values):
        return tuple(offsets[value.kind] + value.index for value in values)

    steps = tuple((cls, indices(values), keywords) for cls, values, keywords in made)
    return tuple(constants), steps, (final[0], indices(final[1]), final[2])


def _wrapper(module, target, configurations, short, configured, options, by_python_name,
             native_call_form=None, short_signature=None):
    configured_signature = inspect.signature(configured)
    if short_signature is None:
        short_signature = inspect.signature(short)
    config_names = [parameter["name"] for parameter, _ in configurations]
    config_rows = {parameter["name"]: row for parameter, row in configurations}
    config_classes = {name: getattr(module, row["python_name"]) for name, row in config_rows.items()}
    exposed = {}
    for name in config_names:
        for keyword in options[name]:
            if keyword in exposed:
                raise TypeError(f"{target['semantic_id']}: ambiguous configuration fields")
            exposed[keyword] = name

    translate = _translated(list(short_signature.parameters), list(configured_signature.parameters),
                            config_rows, exposed)
    optional_inputs = [parameter["name"] for parameter in target["parameters"] or ()
                       if _compact(parameter["type"]).startswith("Option<")]
    data_defaults = {translate.get(name, name): parameter.default
                     for name, parameter in short_signature.parameters.items()
                     if name not in config_rows and name not in exposed
                     and parameter.default is not inspect.Parameter.empty}
    configured_only = set(configured_signature.parameters) - set(short_signature.parameters)
    class_tuple = tuple(config_classes.values())

    def arrange(args, kwargs, make=_make, is_given=_is_given):
        """The arguments of the configured form for a configured call."""
        keywords = {}
        for key, value in kwargs.items():
            if key in exposed:
                continue
            new = translate.get(key, key)
            if new != key and new in kwargs:
                raise TypeError(f"multiple values for {new!r}")
            keywords[new] = value
        bound = configured_signature.bind_partial(*args, **keywords)
        arguments = bound.arguments
        for name in config_names:
            cls = config_classes[name]
            given = [(options[name][key][0], value) for key, value in kwargs.items()
                     if exposed.get(key) == name]
            value = arguments.get(name)
            if is_given(value):
                if not isinstance(value, cls):
                    raise TypeError(f"{name} must be {cls.__name__}")
                if given:
                    raise TypeError(f"{name} and its configuration keywords are mutually exclusive")
                continue
            arguments[name] = _configuration_value(cls, config_rows[name], given, module,
                                                   by_python_name, make, is_given)
        for name in optional_inputs:
            if name in configured_signature.parameters and name not in arguments:
                arguments[name] = None
        for name, default in data_defaults.items():
            if name in configured_signature.parameters and name not in arguments:
                arguments[name] = default
        complete_call = configured_signature.bind(*bound.args, **bound.kwargs)
        return complete_call.args, complete_call.kwargs

    def wrapper(*args, **kwargs):
        if not (any(key in exposed or key in config_rows or key in configured_only for key in kwargs)
                or any(isinstance(argument, class_tuple) for argument in args)):
            return short(*args, **kwargs)
        configured_args, configured_kwargs = arrange(args, kwargs)
        return configured(*configured_args, **configured_kwargs)

    # The native form makes the same decision as the test at the top of
    # wrapper without running Python code on a short call, and runs the
    # configured calls that _call_plan can lay out without it too.
    if native_call_form is not None:
        triggers = frozenset(exposed) | frozenset(config_rows) | frozenset(configured_only)
        direct = _direct_layout(configured, configured_signature, config_classes)

        def planner(count, names):
            return _call_plan(arrange, configured, count, names)

        wrapper = native_call_form(short, wrapper, triggers, class_tuple, direct, planner)
    functools.update_wrapper(wrapper, short)
    # Introspection (inspect.signature, help, editors) shows what the form
    # accepts, not the short form alone that it wraps.
    fields = {keyword: options[exposed[keyword]][keyword][1] for keyword in exposed}
    try:
        wrapper.__signature__ = _call_form_signature(module, short_signature, configured_signature,
                                                     config_rows, fields, translate)
    except ValueError:
        pass  # no valid single signature: introspection falls back to the short form's
    wrapper._configuration_contract = (
        target["semantic_id"],
        tuple((name, config_rows[name]["semantic_id"]) for name in config_names),
    )
    return wrapper


def _pair_owner(module, base, class_names):
    if base["owner"] == "module":
        return module
    if base["owner"] == "molecule":
        return module.Molecule
    class_name = base["semantic_id"].rpartition(".")[0]
    return getattr(module, class_names.get(class_name, class_name))


def _native(function):
    """The native callable behind a wrapper an earlier installation left."""
    while hasattr(function, "_configuration_contract"):
        function = function.__wrapped__
    return function


def _install_call_forms(module, document, class_names, complete, native_call_form=None):
    entries = document["entries"]
    by_python_name = {row["python_name"]: row for row in _parameter_rows(entries)}
    for base, target, configurations in pairs(entries, document["keywords"]):
        try:
            owner = _pair_owner(module, base, class_names)
            short = _native(getattr(owner, base["python_name"]))
            configured = _native(getattr(owner, target["python_name"]))
            for _, row in configurations:
                getattr(module, row["python_name"])
        except AttributeError:
            if complete:
                raise
            continue
        options = _keyword_options(configurations, by_python_name)
        # Reading a native signature parses its text: each is read once.
        short_signature = inspect.signature(short)
        wrapper = _wrapper(module, target, configurations, short, configured, options,
                           by_python_name, native_call_form, short_signature)
        if isinstance(owner, type) and "self" not in short_signature.parameters:
            wrapper = staticmethod(wrapper)
        setattr(owner, base["python_name"], wrapper)


def _install_aliases(module, document, complete):
    for row in document["python_aliases"]:
        class_name, attribute = row["target"].split(".")
        try:
            value = getattr(getattr(module, class_name), attribute)
        except AttributeError:
            if complete:
                raise
            continue
        setattr(module, row["name"], value)
        names = getattr(module, "__all__", None)
        if names is not None and row["name"] not in names:
            module.__all__ = [*names, row["name"]]


# ---------------------------------------------------------------------------
# Type-stub declarations of the installed call forms.


def _enum_names(module):
    names = set()
    for name in dir(module):
        value = getattr(module, name, None)
        if isinstance(value, type) and hasattr(value, "_enum_string_values"):
            names.add(name)
    return names


class _Widen(ast.NodeTransformer):
    """Lets every bare enum-like class name also accept its member names."""

    def __init__(self, enum_names):
        self.enum_names = enum_names

    def visit_Attribute(self, node):
        return node

    def visit_Name(self, node):
        if node.id not in self.enum_names:
            return node
        text = ast.Attribute(ast.Name("builtins", ast.Load()), "str", ast.Load())
        return ast.BinOp(ast.Name(node.id, ast.Load()), ast.BitOr(), text)


def _widened(annotation, enum_names):
    if annotation is None:
        return None
    # Most annotations name no enum-like class: they are kept as they are
    # rather than copied, which is most of the cost of writing a stub.
    if not any(isinstance(node, ast.Name) and node.id in enum_names for node in ast.walk(annotation)):
        return annotation
    return ast.fix_missing_locations(_Widen(enum_names).visit(copy.deepcopy(annotation)))


def _widen_arguments(function, enum_names):
    arguments = function.args
    for argument in (*arguments.posonlyargs, *arguments.args, *arguments.kwonlyargs):
        argument.annotation = _widened(argument.annotation, enum_names)


def _field_property(target, annotation, widened):
    name = target.id
    source = (f"@property\ndef {name}(self) -> {ast.unparse(annotation)}: ...\n"
              f"@{name}.setter\ndef {name}(self, value: {ast.unparse(widened)}) -> None: ...\n")
    return ast.parse(source).body


def _widen_body(body, enum_names, fields):
    result = []
    for node in body:
        if isinstance(node, (ast.FunctionDef, ast.AsyncFunctionDef)):
            _widen_arguments(node, enum_names)
        elif (fields and isinstance(node, ast.AnnAssign) and isinstance(node.target, ast.Name)
              and node.target.id in fields):
            widened = _widened(node.annotation, enum_names)
            if ast.dump(widened) != ast.dump(node.annotation):
                result.extend(_field_property(node.target, node.annotation, widened))
                continue
        result.append(node)
    return result


def enum_input_declarations(module, stub, document):
    """Describe native enum extraction, without changing any output type."""
    enum_names = _enum_names(module)
    fields = {row["python_name"]: {field["name"] for field in row["python_fields"]}
              for row in _parameter_rows(document["entries"]) if row["python_fields"] is not None}
    tree = ast.parse(stub)
    tree.body = _widen_body(tree.body, enum_names, set())
    for node in tree.body:
        if isinstance(node, ast.ClassDef):
            node.body = _widen_body(node.body, enum_names, fields.get(node.name, set()))
    return ast.unparse(ast.fix_missing_locations(tree)) + "\n"


def _positional(arguments):
    """(argument, default or None) for the positional parameters."""
    positional = [*arguments.posonlyargs, *arguments.args]
    defaults = [None] * (len(positional) - len(arguments.defaults)) + list(arguments.defaults)
    return list(zip(positional, defaults))


def _set_arguments(arguments, positional, keyword_only, posonly_count):
    posonly_count = min(posonly_count, len(positional))
    arguments.posonlyargs = [argument for argument, _ in positional[:posonly_count]]
    arguments.args = [argument for argument, _ in positional[posonly_count:]]
    defaults = [default for _, default in positional]
    while defaults and defaults[0] is None:
        defaults.pop(0)
    arguments.defaults = defaults
    arguments.kwonlyargs = [argument for argument, _ in keyword_only]
    arguments.kw_defaults = [default for _, default in keyword_only]


def _keyword_only(arguments):
    return list(zip(arguments.kwonlyargs, arguments.kw_defaults))


def _argument_names(arguments):
    return [argument.arg for argument in (*arguments.posonlyargs, *arguments.args, *arguments.kwonlyargs)]


def _expression(text):
    return ast.parse(text, mode="eval").body


def _decorator_name(node):
    return ast.unparse(node)


def _overloads(target, configurations, short_defs, configured_def, options):
    config_names = {parameter["name"] for parameter, _ in configurations}
    exposed = {}
    for parameter, _ in configurations:
        for keyword, (_, field) in options[parameter["name"]].items():
            exposed[keyword] = field
    first = short_defs[0]
    short_defaults = {argument.arg: default for argument, default in _positional(first.args)
                      if default is not None}
    short_defaults.update({argument.arg: default for argument, default in _keyword_only(first.args)
                           if default is not None})
    optional_inputs = {parameter["name"] for parameter in target["parameters"] or ()
                       if _compact(parameter["type"]).startswith("Option<")}
    decorators = [node for node in first.decorator_list
                  if _decorator_name(node) not in ("overload", "typing.overload")]
    overload = _expression("typing.overload")
    is_classmethod = any(_decorator_name(node) == "classmethod" for node in decorators)
    # The layout of the call form's runtime signature (_call_form_signature):
    # an input the forms name differently has the short form's name, and
    # configured parameters that would stand among the short form's
    # positional ones are keyword-only.
    translate = _translated(_argument_names(first.args), _argument_names(configured_def.args),
                            config_names, exposed)
    by_keyword = _keyword_inputs(
        [argument.arg for argument, _ in _positional(first.args) if argument.arg not in _RECEIVERS],
        [argument.arg for argument, _ in _positional(configured_def.args)
         if argument.arg not in _RECEIVERS],
        translate)
    short_name = {new: old for old, new in translate.items()}
    short_order = {argument.arg: index for index, (argument, _) in enumerate(_positional(first.args))}

    default_form = copy.deepcopy(first)
    positional = [(a, d) for a, d in _positional(default_form.args) if a.arg not in config_names]
    keyword_only = [(a, d) for a, d in _keyword_only(default_form.args)
                    if a.arg not in config_names and a.arg not in exposed]
    _set_arguments(default_form.args, positional, keyword_only, len(default_form.args.posonlyargs))

    forms = [default_form]
    for explicit in (True, False):
        form = copy.deepcopy(configured_def)
        form.name = first.name
        posonly_count = len(form.args.posonlyargs)
        positional = []
        moved = []
        for argument, default in _positional(form.args):
            if argument.arg not in config_names and argument.arg not in exposed:
                if short_name.get(argument.arg, argument.arg) in short_defaults:
                    default = copy.deepcopy(short_defaults[short_name.get(argument.arg, argument.arg)])
                elif default is None and argument.arg in optional_inputs:
                    default = ast.Constant(None)
            elif explicit and argument.arg in config_names:
                row = dict((p["name"], r) for p, r in configurations)[argument.arg]
                if _all_fields_default(row):
                    argument.annotation = _expression(f"typing.Optional[{row['python_name']}]")
                    default = ast.Constant(None)
            if not explicit and argument.arg in config_names:
                continue
            (moved if argument.arg in by_keyword else positional).append((argument, default))
            argument.arg = short_name.get(argument.arg, argument.arg)
        keyword_only = _keyword_only(form.args) + moved
        # A required input after optional ones becomes keyword-only, so that
        # a configuration is never given the data's default by position.
        seen_default = False
        for index, (argument, default) in enumerate(positional):
            if default is not None:
                seen_default = True
            elif seen_default:
                keyword_only = positional[index:] + keyword_only
                positional = positional[:index]
                break
        if not explicit:
            keyword_only = [(a, d) for a, d in keyword_only if a.arg not in config_names]
            for keyword, field in exposed.items():
                annotation = _expression(field["type"])
                default = None if field["default"] is None else _expression(field["default"])
                keyword_only.append((ast.arg(keyword, annotation), default))
        if is_classmethod and short_defs[0].args.args:
            leading = short_defs[0].args.args[0]
            if not positional or positional[0][0].arg != leading.arg:
                positional.insert(0, (copy.deepcopy(leading), None))
        # Keyword-only inputs the short form takes by position come first, in
        # its order, so that each keeps its place relative to the others.
        keyword_only.sort(key=lambda item: short_order.get(item[0].arg, len(short_order)))
        _set_arguments(form.args, positional, keyword_only, posonly_count)
        forms.append(form)
    for form in forms:
        form.decorator_list = [overload, *copy.deepcopy(decorators)]
        ast.fix_missing_locations(form)
    return forms


def _first_line(node):
    return min([node.lineno, *(decorator.lineno for decorator in node.decorator_list)])


def declarations(module, stub, document):
    """Rewrites stub text to describe the installed call forms and aliases."""
    entries = document["entries"]
    text = enum_input_declarations(module, stub, document)
    tree = ast.parse(text)
    classes = {node.name: node for node in tree.body if isinstance(node, ast.ClassDef)}
    class_names = {row["semantic_id"].removeprefix("types."): row["python_name"]
                   for row in entries if row["item"] == "type"}
    by_python_name = {row["python_name"]: row for row in _parameter_rows(entries)}
    edits = []  # (first line, last line, new lines), 1-based and inclusive

    for row in _parameter_rows(entries):
        lines = []
        for field in row["python_fields"] or ():
            for alias in field["aliases"]:
                cls = getattr(module, row["python_name"])
                found = inspect.getattr_static(cls, alias, None)
                if not isinstance(found, property) or found.fset is None:
                    raise TypeError(f"{row['python_name']}.{alias}: real alias property missing")
                lines.append(f"    {alias}: {field['type']}")
        if lines:
            end = classes[row["python_name"]].end_lineno
            edits.append((end + 1, end, lines))

    for base, target, configurations in pairs(entries, document["keywords"]):
        owner = _pair_owner(module, base, class_names)
        contract = (target["semantic_id"],
                    tuple((parameter["name"], row["semantic_id"]) for parameter, row in configurations))
        if getattr(getattr(owner, base["python_name"], None), "_configuration_contract", None) != contract:
            raise TypeError(f"{base['semantic_id']}: actual configuration wrapper missing")
        if owner is module:
            body, indent = tree.body, ""
        else:
            body, indent = classes[owner.__name__].body, "    "
        functions = [node for node in body if isinstance(node, (ast.FunctionDef, ast.AsyncFunctionDef))]
        short_defs = [node for node in functions if node.name == base["python_name"]]
        configured_defs = [node for node in functions if node.name == target["python_name"]]
        if not short_defs or len(configured_defs) != 1:
            raise TypeError(f"{base['semantic_id']}: native declaration unavailable")
        options = _keyword_options(configurations, by_python_name)
        forms = _overloads(target, configurations, short_defs, configured_defs[0], options)
        lines = [indent + line for form in forms for line in ast.unparse(form).splitlines()]
        edits.append((min(_first_line(node) for node in short_defs),
                      max(node.end_lineno for node in short_defs), lines))

    result = text.splitlines()
    for first, last, lines in sorted(edits, key=lambda edit: (edit[0], edit[1]), reverse=True):
        result[first - 1:last] = lines
    aliases = document["python_aliases"]
    for row in aliases:
        result.extend(["", f"{row['name']} = {row['target']}"])
    if aliases:
        result.extend(["", "__all__ += " + repr([row["name"] for row in aliases])])
    return "\n".join(result) + "\n"
