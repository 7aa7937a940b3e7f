"""Module classes are heap types built once: no subclassing, no instance dict."""

import weakref

import pytest

import tarvex


def test_type_objects_are_shared_across_reads():
    assert tarvex.SanitizeStage is type(tarvex.SanitizeStage.Kekulize)
    assert tarvex.SanitizeStage.Kekulize is tarvex.SanitizeStage.Kekulize


def test_instances_have_no_dict_and_no_weak_references():
    member = tarvex.SdfFormat.V2000
    assert not hasattr(member, "__dict__")
    with pytest.raises(TypeError):
        weakref.ref(member)
    with pytest.raises(AttributeError):
        member.extra = 1


def test_class_statement_cannot_derive_from_module_class():
    with pytest.raises(TypeError):
        class Derived(tarvex.McsAtomComparator):  # noqa: F811
            pass
