"""Live configuration fields, keyword call forms and module aliases.

The projection is run on a stand-in module whose parameter classes behave as
the native ones do: every field read returns a fresh copy, every assignment
validates by rebuilding the whole object, `_configuration_replace` swaps
configurations.
"""

import ast
import copy
import gc
import inspect
import sys
import types

import pytest

import tarvex

projection = sys.modules["_tarvex_configuration"]


class Field:
    def __init__(self, doc):
        self.__doc__ = doc

    def __set_name__(self, owner, name):
        self.name = name

    def __get__(self, owner, cls=None):
        if owner is None:
            return self
        return _fresh(owner._values[self.name])

    def __set__(self, owner, value):
        values = dict(owner._values)
        values[self.name] = value
        object.__setattr__(owner, "_values", type(owner)(**values)._values)


def _fresh(value):
    if isinstance(value, list):
        return [_fresh(item) for item in value]
    if isinstance(value, dict):
        return {key: _fresh(item) for key, item in value.items()}
    if isinstance(value, NativeParams):
        return type(value)(**value._values)
    return value


class NativeParams:
    __slots__ = ("_values", "__dict__", "__weakref__")
    checks = {}

    def __init__(self, **values):
        unknown = set(values) - set(self.checks)
        if unknown:
            raise TypeError(f"unexpected keyword {unknown.pop()}")
        checked = {}
        for name, (check, default) in self.checks.items():
            checked[name] = check(_fresh(values.get(name, default)))
        object.__setattr__(self, "_values", checked)

    def _configuration_replace(self, value):
        if type(value) is not type(self):
            raise TypeError("value")
        if value is not self:
            mine = self._values
            object.__setattr__(self, "_values", value._values)
            object.__setattr__(value, "_values", mine)


def optional(check):
    return lambda value: None if value is None else check(value)


def positive(value):
    if not isinstance(value, int) or value < 1:
        raise ValueError("n_jobs must be positive")
    return value


def texts(value):
    if not all(isinstance(item, str) for item in value):
        raise TypeError("filenames must be strings")
    return list(value)


def coordinate_map(value):
    for key, row in value.items():
        if not isinstance(key, int) or not all(isinstance(x, (int, float)) for x in row):
            raise TypeError("coord_map must map atoms to numbers")
    return value


class BatchParams(NativeParams):
    checks = {"errors": (optional(str), None), "n_jobs": (optional(positive), None),
              "progress_bar": (optional(bool), None)}
    errors = Field("error mode")
    n_jobs = Field("worker count")
    progress_bar = Field("progress bar")


def predicate(value):
    if not callable(value):
        raise TypeError("atom_match must be callable")
    return value


def batch_params(value):
    if not isinstance(value, BatchParams):
        raise TypeError("execution must be BatchParams")
    return value


class ImageParams(NativeParams):
    checks = {"format": (str, "png"), "width": (positive, 300),
              "execution": (optional(batch_params), None), "filenames": (optional(texts), None),
              "coord_map": (optional(coordinate_map), None)}
    format = Field("image format")
    width = Field("width")
    execution = Field("execution")
    filenames = Field("file names")
    coord_map = Field("coordinate map")


class MatchParams(NativeParams):
    checks = {"uniquify": (bool, True), "atom_match": (optional(predicate), None)}
    uniquify = Field("unique matches")
    atom_match = Field("atom predicate")


class Mol:
    def energy(self):
        return ("short",)

    def energy_with_params(self, params):
        return ("configured", params)

    def render(self, path, width_hint=7):
        return ("short", path, width_hint)

    def render_with_params(self, filename, params, hint):
        return ("configured", filename, params, hint)

    def sanitize(self, options=None):
        return ("short", options)

    def sanitize_with_params(self, options, params):
        return ("configured", options, params)

    @staticmethod
    def from_text(text, strict=True):
        return ("short", text, strict)

    @staticmethod
    def from_text_with_params(text, params, strict):
        return ("configured", text, params, strict)


def field(name, type_text, default, aliases=()):
    return {"name": name, "type": type_text, "rust_field": name, "aliases": list(aliases),
            "callback": None, "default": default}


def param_entry(name, fields, feature="cap-test", capabilities=()):
    return {"semantic_id": f"types.{name}", "rust_path": f"crate :: {name}", "python_name": name,
            "python_fields": fields, "item": "type", "owner": "type", "role": "parameter",
            "feature": feature, "required_capabilities": list(capabilities), "parameters": None}


def callable_entry(semantic_id, owner="type", parameters=()):
    return {"semantic_id": semantic_id, "rust_path": "crate :: x", "python_name":
            semantic_id.rpartition(".")[2], "python_fields": None, "item": "callable",
            "owner": owner, "role": None, "feature": "cap-test", "required_capabilities": [],
            "parameters": [{"name": n, "type": t, "default": None} for n, t in parameters]}


DOCUMENT = {
    "entries": [
        param_entry("BatchParams", [field("errors", "typing.Optional[builtins.str]", "None"),
                                    field("n_jobs", "typing.Optional[builtins.int]", "None"),
                                    field("progress_bar", "typing.Optional[builtins.bool]", "None")],
                    "cap-batch"),
        param_entry("ImageParams", [field("format", "builtins.str", "'png'"),
                                    field("width", "builtins.int", "300"),
                                    field("execution", "typing.Optional[BatchParams]", "None"),
                                    field("filenames", "typing.Optional[typing.Sequence[builtins.str]]", "None"),
                                    field("coord_map", "typing.Optional[typing.Mapping[builtins.int, typing.Sequence[builtins.float]]]", "None")],
                    "cap-io", ["cap-batch"]),
        param_entry("MatchParams", [field("uniquify", "builtins.bool", "True"),
                                    field("atom_match", "typing.Optional[typing.Callable]", "None",
                                          ["extra_atom_check"])]),
        {**callable_entry("types.Mol"), "item": "type", "owner": "type", "role": "value",
         "parameters": None},
        callable_entry("Mol.energy"),
        callable_entry("Mol.energy_with_params", parameters=[("params", "& crate :: MatchParams")]),
        callable_entry("Mol.render"),
        callable_entry("Mol.render_with_params", parameters=[
            ("filename", "& str"), ("params", "&'a crate :: ImageParams"), ("hint", "Option < u32 >")]),
        callable_entry("Mol.sanitize"),
        callable_entry("Mol.sanitize_with_params", parameters=[
            ("options", "& mut crate :: MatchParams"), ("params", "& crate :: BatchParams")]),
        callable_entry("Mol.from_text", owner="type"),
        callable_entry("Mol.from_text_with_params", owner="type", parameters=[
            ("text", "& str"), ("params", "& crate :: MatchParams"), ("strict", "bool")]),
        callable_entry("Mol.orphan_with_params", parameters=[("params", "& crate :: MatchParams")]),
        callable_entry("Mol.plain_with_params", parameters=[("params", "Option < & crate :: MatchParams >")]),
    ],
    "keywords": [],
    "python_aliases": [{"name": "mol_from_text", "target": "Mol.from_text"}],
}


def _probe_module(native_call_form=None, document=DOCUMENT):
    made = types.ModuleType("probe")
    classes = {}
    for cls in (BatchParams, ImageParams, MatchParams, Mol):
        # Fresh subclasses keep the projection off the shared bases.
        classes[cls.__name__] = type(cls.__name__, (cls,), {"__slots__": ()} if
                                     issubclass(cls, NativeParams) else {})
    for name, cls in classes.items():
        if issubclass(cls, NativeParams):
            cls.checks = dict(cls.checks)
        setattr(made, name, cls)
    made.ImageParams.checks["execution"] = (optional(_batch_check(made.BatchParams)), None)
    made.__all__ = ["Mol"]
    projection.install(made, document, native_call_form=native_call_form)
    return made


# The call forms decide in Python or, as the module installs them, natively:
# both must behave alike.
@pytest.fixture(scope="module", params=["python", "native"])
def module(request):
    native = type(vars(tarvex.Molecule)["to_smiles"]) if request.param == "native" else None
    return _probe_module(native)


def _batch_check(cls):
    def check(value):
        if not isinstance(value, cls):
            raise TypeError("execution must be BatchParams")
        return value
    return check


def test_module_publishes_projection():
    assert "_configuration_declarations" in tarvex.__all__
    assert tarvex._configuration_declarations is projection.declarations
    assert projection.__file__ == "_configuration_projection.py"
    empty = {"entries": [], "keywords": [], "python_aliases": []}
    text = tarvex._configuration_declarations(tarvex, "def f(x: RotatableBondsOptions) -> None: ...",
                                              empty)
    assert text.startswith("def f(x: RotatableBondsOptions | builtins.str) -> None:")


def test_list_view_commits_and_rejects(module):
    params = module.ImageParams(filenames=["a.png"])
    view = params.filenames
    view.append("b.png")
    assert params.filenames is view
    assert params._values["filenames"] == ["a.png", "b.png"]
    with pytest.raises(TypeError, match="filenames must be strings"):
        view.append(3)
    assert view == ["a.png", "b.png"] and params._values["filenames"] == ["a.png", "b.png"]
    assert view.pop() == "b.png" and params._values["filenames"] == ["a.png"]
    view += ["c.png"]
    assert view is params.filenames and params._values["filenames"] == ["a.png", "c.png"]


def test_assigned_field_keeps_or_detaches_view(module):
    params = module.ImageParams(filenames=["a"])
    view = params.filenames
    params.filenames = ["x", "y"]
    assert params.filenames is view and view == ["x", "y"]
    params.filenames = None
    assert params.filenames is None
    assert view == ["x", "y"] and view._read is None
    view.append("z")
    assert params.filenames is None and view == ["x", "y", "z"]


def test_dict_of_lists_commits_whole_dict(module):
    params = module.ImageParams(coord_map={1: [0.0, 1.0]})
    inner = params.coord_map[1]
    inner[0] = 5.0
    assert params._values["coord_map"] == {1: [5.0, 1.0]}
    assert params.coord_map[1] is inner and inner == [5.0, 1.0]
    with pytest.raises(TypeError):
        inner[1] = "no"
    assert params._values["coord_map"] == {1: [5.0, 1.0]}
    merged = params.coord_map
    merged |= {2: [3.0]}
    assert merged is params.coord_map and params._values["coord_map"] == {1: [5.0, 1.0], 2: [3.0]}


def test_nested_object_assignment_reaches_parent(module):
    params = module.ImageParams(execution=module.BatchParams())
    execution = params.execution
    execution.n_jobs = 4
    assert params._values["execution"]._values["n_jobs"] == 4 and execution.n_jobs == 4
    with pytest.raises(ValueError):
        execution.n_jobs = 0
    assert execution.n_jobs == 4 and params.execution.n_jobs == 4


def test_view_outlives_owner(module):
    params = module.ImageParams(filenames=["a"])
    view = params.filenames
    del params
    gc.collect()
    assert view._read is None
    view.append("b")
    assert view == ["a", "b"]


def test_aliases_and_restricted_assignment(module):
    params = module.MatchParams()
    check = lambda atom: True  # noqa: E731
    params.extra_atom_check = check
    assert params.atom_match is check and params.extra_atom_check is check
    with pytest.raises(AttributeError, match="MatchParams: unknown configuration field 'colour'"):
        params.colour = 1
    assert module.MatchParams.uniquify.__doc__ == "unique matches"


def test_batch_repr(module):
    assert module.BatchParams()._configuration_repr() == \
        "BatchParams(errors=None, n_jobs=None, progress_bar=None)"
    assert not hasattr(module.MatchParams, "_configuration_repr")
    assert module.ImageParams()._configuration_repr().startswith("ImageParams(format='png', width=300")


def test_pairs_follow_suffixes_and_parameter_types():
    found = [(base["semantic_id"], target["semantic_id"], [p["name"] for p, _ in configs])
             for base, target, configs in projection.pairs(DOCUMENT["entries"])]
    assert found == [("Mol.energy", "Mol.energy_with_params", ["params"]),
                     ("Mol.render", "Mol.render_with_params", ["params"]),
                     ("Mol.sanitize", "Mol.sanitize_with_params", ["options", "params"]),
                     ("Mol.from_text", "Mol.from_text_with_params", ["params"])]
    # A keyword opt-in names a configured form without suffix, even the short form itself.
    entries = DOCUMENT["entries"][:3] + [
        callable_entry("Mol.run", parameters=[("params", "& crate :: MatchParams")])]
    keywords = [{"semantic_id": "Mol.run", "constructor": "MatchParams.new", "target": "Mol.run"}]
    assert [(b["semantic_id"], t["semantic_id"]) for b, t, _ in projection.pairs(entries, keywords)] \
        == [("Mol.run", "Mol.run")]
    assert list(projection.pairs(entries)) == []


def test_keyword_calls(module):
    mol = module.Mol()
    assert mol.energy() == ("short",)
    given = module.MatchParams(uniquify=False)
    assert mol.energy(params=given) == ("configured", given)
    assert mol.energy(given) == ("configured", given)
    kind, built = mol.energy(uniquify=False)
    assert kind == "configured" and built.uniquify is False
    assert mol.energy.__name__ == "energy"
    assert mol.energy._configuration_contract == ("Mol.energy_with_params",
                                                  (("params", "types.MatchParams"),))


def test_keyword_call_errors(module):
    mol = module.Mol()
    cases = [
        (dict(params=module.MatchParams(), uniquify=True),
         "params and its configuration keywords are mutually exclusive"),
        (dict(params=module.BatchParams()), "params must be MatchParams"),
        (dict(atom_match=len, extra_atom_check=len),
         "configuration field and its alias are mutually exclusive"),
        (dict(uniquify=True, colour=1), "unexpected keyword"),
    ]
    for kwargs, message in cases:
        with pytest.raises(TypeError, match=message):
            mol.energy(**kwargs)
    with pytest.raises(TypeError):
        mol.energy(colour=1)


def test_nested_keywords_translated_names_and_optional_inputs(module):
    mol = module.Mol()
    kind, filename, params, hint = mol.render("out.png", n_jobs=3, width=10)
    assert (kind, filename, hint) == ("configured", "out.png", None)
    assert params.width == 10 and params.execution.n_jobs == 3 and params.execution.errors is None
    _, filename, _, _ = mol.render(path="p.png", width=5)
    assert filename == "p.png"
    with pytest.raises(TypeError, match="multiple values for 'filename'"):
        mol.render(path="a", filename="b", width=5)
    with pytest.raises(TypeError, match="execution and its configuration keywords"):
        mol.render("a", execution=module.BatchParams(), n_jobs=2)


def test_two_configurations_and_static_factory(module):
    mol = module.Mol()
    kind, options, params = mol.sanitize(n_jobs=2)
    assert kind == "configured" and params.n_jobs == 2 and options.uniquify is True
    assert mol.sanitize() == ("short", None)
    assert module.Mol.from_text("C") == ("short", "C", True)
    kind, text, params, strict = module.Mol.from_text("C", uniquify=False)
    assert (kind, text, params.uniquify, strict) == ("configured", "C", False, True)
    assert module.mol_from_text is module.Mol.from_text
    assert module.__all__ == ["Mol", "mol_from_text"]


def test_install_rejects_class_without_native_support():
    made = types.ModuleType("broken")
    made.BatchParams = type("BatchParams", (), {})
    document = {"entries": [DOCUMENT["entries"][0]], "keywords": [], "python_aliases": []}
    with pytest.raises(TypeError, match="BatchParams: native configuration view support missing"):
        projection.install(made, document)
    empty = types.ModuleType("empty")
    with pytest.raises(AttributeError):
        projection.install(empty, document)
    projection.install(empty, document, complete=False)


STUB = '''\
import typing

class MatchParams:
    uniquify: builtins.bool
    atom_match: typing.Optional[typing.Callable]

class Mol:
    def energy(self) -> float: ...
    def energy_with_params(self, params: MatchParams) -> float: ...
    def render(self, path: str, width_hint: int = 7) -> str: ...
    def render_with_params(self, filename: str, params: ImageParams, hint: typing.Optional[int]) -> str: ...
    def sanitize(self) -> None: ...
    def sanitize_with_params(self, options: MatchParams, params: BatchParams) -> None: ...
    @staticmethod
    def from_text(text: str, strict: bool = True) -> Mol: ...
    @staticmethod
    def from_text_with_params(text: str, params: MatchParams, strict: bool) -> Mol: ...
'''


def _function(tree, name):
    return [node for node in ast.walk(tree) if isinstance(node, ast.FunctionDef) and node.name == name]


def test_declarations_describe_installed_forms(module):
    text = projection.declarations(module, STUB, DOCUMENT)
    tree = ast.parse(text)
    lines = text.splitlines()
    assert lines[-3:] == ["mol_from_text = Mol.from_text", "", "__all__ += ['mol_from_text']"]
    assert "    extra_atom_check: typing.Optional[typing.Callable]" in lines
    default, explicit, keyword = _function(tree, "energy")
    assert [ast.unparse(d) for d in default.decorator_list] == ["typing.overload"]
    assert ast.unparse(default.args) == "self"
    # Every field of MatchParams has a default, so the explicit form may omit it.
    assert ast.unparse(explicit.args) == "self, params: typing.Optional[MatchParams]=None"
    assert ast.unparse(keyword.args) == ("self, *, uniquify: builtins.bool=True, "
                                         "atom_match: typing.Optional[typing.Callable]=None, "
                                         "extra_atom_check: typing.Optional[typing.Callable]=None")
    # The configured form's inputs go by the short form's names (filename and
    # hint by path and width_hint, with its default); a configuration that
    # would take the place of a positional input of the short form, and what
    # follows it, go behind `*`, in the short form's order.
    _, explicit, keyword = _function(tree, "render")
    assert ast.unparse(explicit.args) == \
        "self, path: str, *, width_hint: typing.Optional[int]=7, params: typing.Optional[ImageParams]=None"
    assert ast.unparse(keyword.args).startswith("self, path: str, *, width_hint: typing.Optional[int]=7, ")
    assert "n_jobs: typing.Optional[builtins.int]=None" in ast.unparse(keyword.args)
    _, explicit, _ = _function(tree, "from_text")
    assert ast.unparse(explicit.args) == \
        "text: str, *, strict: bool=True, params: typing.Optional[MatchParams]=None"
    assert [ast.unparse(d) for d in explicit.decorator_list] == ["typing.overload", "staticmethod"]
    # After the short form's positional inputs, configurations keep their places.
    _, explicit, _ = _function(tree, "sanitize")
    assert ast.unparse(explicit.args) == \
        "self, options: typing.Optional[MatchParams]=None, params: typing.Optional[BatchParams]=None"
    # A required configuration after an input with a default moves behind `*`.
    document = copy.deepcopy(DOCUMENT)
    document["entries"][2]["python_fields"][0]["default"] = None
    stub = STUB.replace("def from_text(text: str,", "def from_text(text: str='C',")
    _, explicit, _ = _function(ast.parse(projection.declarations(module, stub, document)), "from_text")
    assert ast.unparse(explicit.args) == "text: str='C', *, strict: bool=True, params: MatchParams"
    assert len(_function(tree, "render_with_params")) == 1


def test_call_forms_show_everything_they_accept(module):
    # The short form's parameters in their places, then the configurations
    # and configured-only inputs, then one keyword per exposed field with the
    # field's default; the configured form's differently named inputs go by
    # the short form's names.
    cases = {
        "energy": "(self, params=None, *, uniquify=True, atom_match=None, extra_atom_check=None)",
        "render": "(self, path, width_hint=7, *, params=None, format='png', width=300, execution=None, "
                  "errors=None, n_jobs=None, progress_bar=None, filenames=None, coord_map=None)",
        "sanitize": "(self, options=None, params=None, *, uniquify=True, atom_match=None, "
                    "extra_atom_check=None, errors=None, n_jobs=None, progress_bar=None)",
        "from_text": "(text, strict=True, *, params=None, uniquify=True, atom_match=None, "
                     "extra_atom_check=None)",
    }
    for name, shown in cases.items():
        assert str(inspect.signature(getattr(module.Mol, name))) == shown
    bound = inspect.signature(module.Mol().energy)
    assert list(bound.parameters)[:2] == ["params", "uniquify"]
    # A configuration with a required field has no value meaning "not given".
    document = copy.deepcopy(DOCUMENT)
    document["entries"][2]["python_fields"][0]["default"] = None
    energy = inspect.signature(_probe_module(document=document).Mol.energy)
    assert energy.parameters["params"].default is ...
    assert energy.parameters["uniquify"].default is inspect.Parameter.empty


def test_declarations_refuse_what_is_not_installed(module):
    doubled = STUB + "    def energy_with_params(self) -> float: ...\n"
    with pytest.raises(TypeError, match="Mol.energy: native declaration unavailable"):
        projection.declarations(module, doubled, DOCUMENT)
    bare = types.ModuleType("bare")
    bare.Mol, bare.MatchParams = Mol, module.MatchParams
    with pytest.raises(TypeError, match="Mol.energy: actual configuration wrapper missing"):
        projection.declarations(bare, STUB, DOCUMENT)


def test_enum_arguments_and_fields_accept_names():
    made = types.ModuleType("enums")
    made.Comparator = type("Comparator", (), {"_enum_string_values": ("any",)})
    document = {"entries": [param_entry("Options", [field("how", "Comparator", "Comparator.Any")])]}
    stub = ("class Options:\n    how: Comparator\n    size: int\n"
            "def compare(a: Comparator, b: typing.Optional[Comparator] = None, *c: Comparator,"
            " d: tarvex.Comparator) -> Comparator: ...\n")
    text = projection.enum_input_declarations(made, stub, document)
    assert "def compare(a: Comparator | builtins.str, b: typing.Optional[Comparator | builtins.str]=None, " \
           "*c: Comparator, d: tarvex.Comparator) -> Comparator" in text
    assert "@property\n    def how(self) -> Comparator:" in text
    assert "@how.setter\n    def how(self, value: Comparator | builtins.str) -> None:" in text
    assert "    size: int" in text


def test_second_installation_keeps_native_behaviour():
    made = _probe_module()
    projection.install(made, DOCUMENT)
    assert isinstance(made.ImageParams._configuration_descriptors["filenames"], Field)
    params = made.ImageParams(filenames=["a"])
    params.filenames.append("b")
    assert params._values["filenames"] == ["a", "b"]
    assert made.Mol().energy() == ("short",)
    assert made.Mol.energy.__wrapped__ is Mol.energy
    assert made.__all__ == ["Mol", "mol_from_text"]


def test_native_call_form_binds_dispatches_and_pickles():
    import pickle
    form_type = type(vars(tarvex.Molecule)["to_smiles"])
    molecule = tarvex.Molecule.from_smiles("OCC")
    # Read from the class it is itself; from an instance, a bound method.
    assert tarvex.Molecule.to_smiles is vars(tarvex.Molecule)["to_smiles"]
    bound = molecule.to_smiles
    assert bound.__self__ is molecule and bound() == molecule.to_smiles() == "CCO"
    assert tarvex.Molecule.to_smiles(molecule) == "CCO"
    assert pickle.loads(pickle.dumps(tarvex.Molecule.to_smiles)) is tarvex.Molecule.to_smiles
    # A configuration object (or one of a subclass) positionally is a configured call.
    class Params:
        pass

    class Derived(Params):
        pass

    form = form_type(lambda *a, **k: ("short", a, k), lambda *a, **k: ("configured", a, k),
                     frozenset({"width"}), (Params,))
    given = Derived()
    assert form(1, 2) == ("short", (1, 2), {})
    assert form(1, key=3) == ("short", (1,), {"key": 3})
    assert form(1, width=3) == ("configured", (1,), {"width": 3})
    assert form(given) == ("configured", (given,), {})
    assert form(*(), **{}) == ("short", (), {})
    for arguments in [(), (len,), (len, len, {"a"}, ()),
                      (len, len, frozenset(), (1,)), (1, len, frozenset(), ())]:
        with pytest.raises(TypeError):
            form_type(*arguments)
    with pytest.raises(TypeError):
        form_type(len, len, frozenset(), (), extra=1)


def test_native_call_form_sends_full_positional_calls_direct():
    form_type = type(vars(tarvex.Molecule)["to_smiles"])

    class Params:
        pass

    class Derived(Params):
        pass

    given = Derived()
    form = form_type(lambda *a, **k: ("short", a), lambda *a, **k: ("wrapper", a, k),
                     frozenset({"width"}), (Params,),
                     (lambda *a, **k: ("direct", a), 3, ((2, Params),)))
    # Only every input in its place, a configuration object in the
    # configuration's place and no keyword goes direct.
    cases = [
        ((1, 2, given), {}, ("direct", (1, 2, given))),
        ((1, given, given), {}, ("direct", (1, given, given))),
        ((1, given), {}, ("wrapper", (1, given), {})),
        ((1, 2, given, 4), {}, ("wrapper", (1, 2, given, 4), {})),
        ((1, given, None), {}, ("wrapper", (1, given, None), {})),
        ((1, 2, given), {"width": 3}, ("wrapper", (1, 2, given), {"width": 3})),
        ((1, 2, given), {"other": 3}, ("wrapper", (1, 2, given), {"other": 3})),
        ((1, 2, 3), {}, ("short", (1, 2, 3))),
    ]
    for args, kwargs, expected in cases:
        assert form(*args, **kwargs) == expected, (args, kwargs)
    bad_layouts = [(len,), (len, 3), (1, 3, ((2, Params),)), (len, 0, ((0, Params),)),
                   (len, 3, ()), (len, 3, ((3, Params),)), (len, 3, ((-1, Params),)),
                   (len, 3, ((2, Params, 1),)), (len, 3, ((2, given),)), (len, 3, (("2", Params),)),
                   (len, 2**70, ((0, Params),)), (len, 3, ((2**70, Params),))]
    for layout in bad_layouts:
        with pytest.raises(TypeError, match="direct calls"):
            form_type(len, len, frozenset(), (Params,), layout)


def test_direct_configured_calls_match_the_wrapper(module):
    # The same calls through either road, including those the native form
    # leaves to the wrapper: its checks and the defaults it fills in.
    mol = module.Mol()
    match, image, batch = module.MatchParams(uniquify=False), module.ImageParams(width=9), module.BatchParams()
    assert mol.energy(match) == ("configured", match)
    assert mol.render("a", image, 4) == ("configured", "a", image, 4)
    assert mol.render("a", image) == ("configured", "a", image, None)
    assert mol.sanitize(match, batch) == ("configured", match, batch)
    kind, options, params = mol.sanitize(match, None)
    assert (kind, options) == ("configured", match) and isinstance(params, module.BatchParams)
    assert module.Mol.from_text("C", match, False) == ("configured", "C", match, False)
    assert module.Mol.from_text("C", match) == ("configured", "C", match, True)
    with pytest.raises(TypeError, match="params must be BatchParams"):
        mol.sanitize(match, match)


def test_alignment_with_positional_parameters_matches_configured_form():
    # Molecule methods whose configured form takes a parameter object in
    # place give, called that way, what the configured form gives.
    probe = tarvex.Molecule.from_smiles("OCCN")
    probe.set_only_3d_conformer_([[0.0, 0.1, 0.0], [1.4, 0.0, 0.2], [2.1, 1.2, 0.0], [3.5, 1.1, -0.3]])
    reference = tarvex.Molecule.from_smiles("OCCN")
    reference.set_only_3d_conformer_([[0.2, 0.0, 0.0], [1.3, 0.9, 0.0], [2.6, 0.4, 0.5], [3.6, 1.5, 0.4]])
    params = tarvex.AlignmentParameters(atom_map=[tarvex.AlignmentAtomMap(i, i) for i in range(4)])
    short = probe.alignment_transform_to(reference, params)
    configured = probe.alignment_transform_to_with_params(reference, params)
    assert short.rmsd() == configured.rmsd()
    assert short.transform().matrix() == configured.transform().matrix()
    assert repr(short.atom_map()) == repr(configured.atom_map())
    with pytest.raises(TypeError):
        probe.alignment_transform_to(reference, tarvex.BestAlignmentParameters())


def _plain(value):
    """A result with the stand-in parameter objects replaced by their values."""
    if isinstance(value, NativeParams):
        return type(value).__name__, {name: _plain(item) for name, item in value._values.items()}
    if isinstance(value, (tuple, list)):
        return type(value)(_plain(item) for item in value)
    return value


def _outcome(call):
    try:
        return "returned", _plain(call())
    except Exception as error:  # noqa: BLE001 - the outcome compared is the error itself
        return type(error), str(error)


def test_native_configured_calls_match_the_python_wrapper():
    # The native form lays a configured call out once per shape (positions
    # and keyword names) and replays the layout: every call, repeated after a
    # call of the same shape with other values, gives what the Python
    # wrapper gives, results and errors alike.
    python, native = _probe_module(), _probe_module(type(vars(tarvex.Molecule)["to_smiles"]))
    calls = [
        lambda m: m.Mol().energy(uniquify=False),
        lambda m: m.Mol().energy(uniquify=True),
        lambda m: m.Mol().energy(extra_atom_check=len),
        lambda m: m.Mol().energy(atom_match=len, extra_atom_check=len),
        lambda m: m.Mol().energy(uniquify=True, colour=1),
        lambda m: m.Mol().energy(colour=1),
        # A configuration given by keyword decides by its value.
        lambda m: m.Mol().energy(params=None, uniquify=False),
        lambda m: m.Mol().energy(params=m.MatchParams(), uniquify=False),
        lambda m: m.Mol().energy(params=m.BatchParams()),
        lambda m: m.Mol().energy(params=None),
        lambda m: m.Mol().render("a.png", width=4),
        lambda m: m.Mol().render("a.png", width=0),
        lambda m: m.Mol().render("a.png", width=4, hint=2),
        lambda m: m.Mol().render(path="p.png", width=5),
        lambda m: m.Mol().render(filename="f.png", width=5),
        lambda m: m.Mol().render(path="a", filename="b", width=5),
        lambda m: m.Mol().render(width=5),
        lambda m: m.Mol().render("a", "b", "c", width=5),
        lambda m: m.Mol().render("a", n_jobs=3, width=10),
        lambda m: m.Mol().render("a", n_jobs=0),
        lambda m: m.Mol().render("a", execution=None, n_jobs=2),
        lambda m: m.Mol().render("a", execution=m.BatchParams(), n_jobs=2),
        # A configuration given by position decides by its value too.
        lambda m: m.Mol().render("a", None, width=3),
        lambda m: m.Mol().render("a", m.ImageParams(), width=3),
        lambda m: m.Mol().render("a", m.ImageParams()),
        lambda m: m.Mol().render("a", m.ImageParams(), 4),
        lambda m: m.Mol().sanitize(n_jobs=2),
        lambda m: m.Mol().sanitize(n_jobs=2, uniquify=False),
        lambda m: m.Mol().sanitize(m.MatchParams(), n_jobs=2),
        lambda m: m.Mol().sanitize(m.MatchParams(), None),
        lambda m: m.Mol().sanitize(m.MatchParams(), m.MatchParams()),
        lambda m: m.Mol.from_text("C", uniquify=False),
        lambda m: m.Mol.from_text("C", uniquify=False, strict=False),
        lambda m: m.Mol.from_text("C", False, uniquify=False),
        lambda m: m.Mol.from_text(text="C", uniquify=False),
        lambda m: m.Mol.from_text(uniquify=False),
        lambda m: m.Mol.from_text("C", m.MatchParams(), False),
    ]
    for call in calls:
        expected = _outcome(lambda: call(python))
        for _ in range(2):
            assert _outcome(lambda: call(native)) == expected


def test_native_call_form_refuses_invalid_plans():
    # The native form checks what its planner gives before it uses it: a
    # bad plan is a TypeError, never a read past the arguments.
    form_type = type(vars(tarvex.Molecule)["to_smiles"])

    class Params:
        pass

    def made(*args, **kwargs):
        return ("made", args, kwargs)

    def form_with(plan):
        return form_type(len, lambda *a, **k: ("wrapper", a, k), frozenset({"width"}), (Params,),
                         None, lambda count, names: plan)

    # (constants, steps, final): the inputs, then the constants, then the
    # objects made, indexed in that order.
    plan = ((10,), ((made, (0, 1), ("width",)),), (made, (0, 3, 2), ("n",)))
    assert form_with(plan)(5, width=7) == ("made", (5, ("made", (5,), {"width": 7})), {"n": 10})
    assert form_with(None)(5, width=7) == ("wrapper", (5,), {"width": 7})
    bad_plans = [
        (), 3, ((), (), None), ((), (), (made, (0,))), ((), (), (1, (0,), ())),
        ((), (), (made, (2,), ())), ((), (), (made, (-1,), ())), ((), (), (made, ("0",), ())),
        ((), (), (made, (2**70,), ())), ((), (), (made, (0,), ("a", "b"))),
        ((), (), (made, (0,), (1,))), ((), ((made, (2,), ()),), (made, (0,), ())),
        ([], (), (made, (0,), ())), ((), [], (made, (0,), ())),
    ]
    for bad in bad_plans:
        with pytest.raises(TypeError, match="invalid plan"):
            form_with(bad)(5, width=7)
    with pytest.raises(TypeError, match="callable planner"):
        form_type(len, len, frozenset(), (), None, 3)

    def failing(count, names):
        raise LookupError("planner failed")

    form = form_type(len, len, frozenset({"width"}), (), None, failing)
    with pytest.raises(LookupError, match="planner failed"):
        form(1, width=2)
    assert form("ab") == 2


def _shown(value):
    """A library result as plain values that compare equal when they agree."""
    if isinstance(value, tarvex.Molecule):
        return "Molecule", value.to_smiles()
    if isinstance(value, tarvex.Fingerprint):
        return "Fingerprint", value.n_bits(), tuple(value.on_bits())
    if hasattr(value, "nonzero_elements"):
        return type(value).__name__, value.length(), value.nonzero_elements()
    if isinstance(value, tarvex.McsResult):
        return "McsResult", value.atom_count, value.bond_count, value.smarts
    return value


def test_keyword_forms_match_their_configured_twins():
    # Each keyword call, made twice (the second time through the layout the
    # first one left), gives what its configured twin gives with parameter
    # objects built by hand.
    t = tarvex
    text = "CC(=O)Nc1ccc(O)cc1[C@@H](N)C"
    mol = t.Molecule.from_smiles(text)
    ring, amine = t.Molecule.from_smiles("Cc1ccccc1"), t.Molecule.from_smiles("Cc1ccncc1")
    query = t.QueryGraph.from_smarts("c1ccccc1")
    check = lambda *args: True  # noqa: E731

    def morgan(**fields):
        return t.MorganFingerprintParams(generator=t.MorganParams(**fields))

    cases = [
        (lambda: mol.fingerprint_morgan(radius=2, fp_size=2048),
         lambda: mol.fingerprint_morgan_with_params(morgan(radius=2, fp_size=2048), None)),
        (lambda: mol.fingerprint_morgan(generator=t.MorganParams(radius=1)),
         lambda: mol.fingerprint_morgan_with_params(morgan(radius=1), None)),
        (lambda: mol.fingerprint_morgan(generator=None, radius=1),
         lambda: mol.fingerprint_morgan_with_params(morgan(radius=1), None)),
        (lambda: mol.fingerprint_morgan(None, radius=1),
         lambda: mol.fingerprint_morgan_with_params(morgan(radius=1), None)),
        (lambda: mol.fingerprint_morgan(radius=1, additional_output=None),
         lambda: mol.fingerprint_morgan_with_params(morgan(radius=1), None)),
        (lambda: mol.fingerprint_morgan(t.MorganFingerprintParams()),
         lambda: mol.fingerprint_morgan_with_params(t.MorganFingerprintParams(), None)),
        (lambda: mol.fingerprint_morgan_count(radius=1, fp_size=64),
         lambda: mol.fingerprint_morgan_count_with_params(morgan(radius=1, fp_size=64), None)),
        (lambda: t.Molecule.from_smiles(text, sanitize=False),
         lambda: t.Molecule.from_smiles_with_params(text, t.SmilesParseParams(sanitize=False))),
        (lambda: t.Molecule.from_smiles(smiles=text, sanitize=False),
         lambda: t.Molecule.from_smiles_with_params(text, t.SmilesParseParams(sanitize=False))),
        (lambda: t.Molecule.from_smiles(input=text, sanitize=False),
         lambda: t.Molecule.from_smiles_with_params(text, t.SmilesParseParams(sanitize=False))),
        (lambda: t.Molecule.from_smiles(text, params=t.SmilesParseParams(sanitize=False)),
         lambda: t.Molecule.from_smiles_with_params(text, t.SmilesParseParams(sanitize=False))),
        (lambda: mol.to_smiles(canonical=False, isomeric_smiles=False),
         lambda: mol.to_smiles_with_params(t.SmilesWriteParams(canonical=False, isomeric_smiles=False))),
        (lambda: mol.to_smiles(rooted_at_atom=3),
         lambda: mol.to_smiles_with_params(t.SmilesWriteParams(rooted_at_atom=3))),
        (lambda: ring.with_assigned_aromaticity(model="mdl"),
         lambda: ring.with_assigned_aromaticity_with_params(
             t.AromaticityParams(model=t.AromaticityModel.Mdl))),
        (lambda: amine.has_substruct_match(query, extra_atom_check=check),
         lambda: amine.has_substruct_match_with_params(query, t.SubstructMatchParams(atom_match=check))),
        (lambda: amine.has_substruct_match(query=query, uniquify=False),
         lambda: amine.has_substruct_match_with_params(query, t.SubstructMatchParams(uniquify=False))),
        (lambda: t.maximum_common_substructure([ring, amine], atom_comparator="any", timeout=10),
         lambda: t.maximum_common_substructure_with_params(
             [ring, amine], t.McsParameters(atom_comparator=t.McsAtomComparator.Any, timeout=10))),
        (lambda: t.maximum_common_substructure([ring, amine], match_valences=True),
         lambda: t.maximum_common_substructure_with_params(
             [ring, amine], t.McsParameters(
                 atom_compare_parameters=t.McsAtomCompareParameters(match_valences=True)))),
    ]
    for keyword_call, twin in cases:
        expected = _shown(twin())
        for _ in range(2):
            assert _shown(keyword_call()) == expected


def test_keyword_forms_refuse_as_before():
    # What each refused call raised before configured calls were laid out
    # natively; each is made twice, after a call of the same shape that is
    # accepted where there is one.
    t = tarvex
    text = "CC(=O)Nc1ccc(O)cc1"
    mol = t.Molecule.from_smiles(text)
    amine = t.Molecule.from_smiles("Cc1ccncc1")
    query = t.QueryGraph.from_smarts("c1ccccc1")
    check = lambda *args: True  # noqa: E731
    mutually_exclusive = "{} and its configuration keywords are mutually exclusive"
    cases = [
        (lambda: mol.fingerprint_morgan(generator=t.MorganParams(radius=1), radius=2),
         TypeError, mutually_exclusive.format("generator")),
        (lambda: mol.fingerprint_morgan(params=t.MorganFingerprintParams(), radius=2),
         TypeError, mutually_exclusive.format("params")),
        (lambda: mol.fingerprint_morgan(t.MorganFingerprintParams(), radius=2),
         TypeError, mutually_exclusive.format("params")),
        (lambda: mol.fingerprint_morgan(radius="x"),
         TypeError, "'str' object cannot be interpreted as an integer"),
        (lambda: mol.fingerprint_morgan(radius=2, colour=1),
         TypeError, "got an unexpected keyword argument 'colour'"),
        (lambda: mol.fingerprint_morgan(params=t.SmilesParseParams()),
         TypeError, "params must be MorganFingerprintParams"),
        (lambda: mol.fingerprint_morgan(None, None, None, radius=1),
         TypeError, "too many positional arguments"),
        (lambda: t.Molecule.from_smiles(text, input=text, sanitize=False),
         TypeError, "multiple values for argument 'input'"),
        (lambda: t.Molecule.from_smiles(smiles=text, input=text, sanitize=False),
         TypeError, "multiple values for 'input'"),
        (lambda: t.Molecule.from_smiles(sanitize=False),
         TypeError, "missing a required argument: 'input'"),
        (lambda: t.Molecule.from_smiles("C1CC", sanitize=True),
         t.SmilesError, "SMILES parsing failed: unclosed ring index 1"),
        (lambda: t.Molecule.from_smiles(text, sanitize="yes"),
         TypeError, "'str' object is not an instance of 'bool'"),
        (lambda: t.Molecule.from_smiles(text, t.SmilesParseParams(), sanitize=True),
         TypeError, mutually_exclusive.format("params")),
        (lambda: t.Molecule.from_smiles(text, None, None, sanitize=True),
         TypeError, "too many positional arguments"),
        (lambda: mol.with_assigned_aromaticity(model="nonesuch"),
         ValueError, 'invalid AromaticityModel string "nonesuch"; expected one of: '
                     "orvane, simple, mdl, mmff_94, custom"),
        (lambda: amine.has_substruct_match(query, atom_match=check, extra_atom_check=check),
         TypeError, "configuration field and its alias are mutually exclusive"),
        (lambda: amine.has_substruct_match(uniquify=False),
         TypeError, "missing a required argument: 'query'"),
    ]
    for call, error, message in cases:
        for _ in range(2):
            with pytest.raises(error) as raised:
                call()
            assert str(raised.value) == message
