"""The fingerprint metadata collector and the result classes."""

import pytest

import tarvex

SINKS = ["atom_to_bits", "bit_info_map", "bit_paths", "atom_counts", "atoms_per_bit"]


def collector_text(allocated):
    flags = ", ".join(f"{name}={'true' if name in allocated else 'false'}" for name in SINKS)
    return f"FingerprintAdditionalOutput({flags})"


@pytest.mark.parametrize(
    "make",
    [
        tarvex.FingerprintAdditionalOutput,
        tarvex.FingerprintAdditionalOutput.new,
        tarvex.FingerprintAdditionalOutput.default,
    ],
)
def test_new_collector_has_no_sinks(make):
    output = make()
    assert type(output) is tarvex.FingerprintAdditionalOutput
    for name in SINKS:
        assert getattr(output, name)() is None
    assert repr(output) == collector_text(set())


@pytest.mark.parametrize("name", SINKS)
def test_allocating_one_sink(name):
    output = tarvex.FingerprintAdditionalOutput()
    assert getattr(output, f"allocate_{name}")() is None
    empty = [] if name in ("atom_counts", "atom_to_bits") else {}
    assert getattr(output, name)() == empty
    for other in SINKS:
        if other != name:
            assert getattr(output, other)() is None
    assert repr(output) == collector_text({name})
    # Each read is a fresh object.
    first = getattr(output, name)()
    assert first is not getattr(output, name)()


def test_constructors_take_no_arguments():
    with pytest.raises(TypeError):
        tarvex.FingerprintAdditionalOutput(1)
    with pytest.raises(TypeError):
        tarvex.FingerprintAdditionalOutput(sinks=1)
    with pytest.raises(TypeError):
        tarvex.FingerprintAdditionalOutput.new(1)
    with pytest.raises(TypeError):
        tarvex.FingerprintAdditionalOutput.default(None)


@pytest.mark.parametrize(
    "cls",
    [
        tarvex.LayeredFingerprintResult,
        tarvex.TopologicalFingerprintResult,
        tarvex.TopologicalFingerprintOutput,
    ],
)
def test_result_classes_have_no_constructor(cls):
    with pytest.raises(TypeError):
        cls()
    with pytest.raises(TypeError):

        class Derived(cls):  # noqa: F841
            pass


def test_docstrings():
    cls = tarvex.FingerprintAdditionalOutput
    assert cls.__text_signature__ == "()"
    assert cls.__doc__.startswith("Optional fingerprint metadata collector.")
    assert cls.allocate_bit_paths.__doc__ == (
        "Enable collection of bit paths for subsequent fingerprint calls using this collector."
    )
    assert cls.atom_counts.__doc__ == (
        "Return atom-indexed feature participation counts, or None if this sink was not allocated."
    )
    assert tarvex.TopologicalFingerprintOutput.atom_bits.__doc__.startswith("Atom-indexed")
