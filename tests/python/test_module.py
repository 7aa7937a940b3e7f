"""The module imports and describes itself."""

import tarvex


def test_version_and_profile():
    assert tarvex.__version__ == "0.5.1-rc.2"
    assert tarvex._binding_profile == "canonical-bootstrap"


def test_doc_is_empty_string():
    assert tarvex.__doc__ == ""


def test_all_starts_with_module_attributes_and_names_attributes():
    assert tarvex.__all__[:2] == ["__version__", "_binding_profile"]
    assert len(set(tarvex.__all__)) == len(tarvex.__all__)
    for name in tarvex.__all__:
        assert hasattr(tarvex, name), name
