"""SanitizeOperations masks, SanitizeParams and the sanitize methods of Molecule."""

import pytest

import tarvex

Ops = tarvex.SanitizeOperations


def test_masks_and_operators():
    assert Ops.ALL.bits() == 0x0FFFFFFF
    assert (Ops.KEKULIZE | Ops.CLEANUP).bits() == 9
    assert (Ops.ALL & Ops.KEKULIZE) == Ops.KEKULIZE
    assert Ops.NONE.is_empty() and not Ops.ALL.is_empty()
    assert Ops.from_bits(9) == Ops.KEKULIZE | Ops.CLEANUP
    assert (Ops.NONE == 0) is False
    assert int(tarvex.SanitizeStage.Kekulize) == Ops.KEKULIZE.bits()
    with pytest.raises(TypeError):
        Ops.KEKULIZE | 1
    with pytest.raises(TypeError):
        hash(Ops.ALL)
    with pytest.raises(TypeError):
        Ops()


def test_contains():
    assert Ops.ALL.contains(Ops.KEKULIZE)
    assert not Ops.KEKULIZE.contains(Ops.CLEANUP)
    assert not Ops.ALL.contains(Ops.NONE)
    with pytest.raises(TypeError) as raised:
        Ops.ALL.contains(8)
    assert raised.value.__notes__ == ["while processing 'operation'"]


@pytest.mark.parametrize("bits", [0, 0x00000FFF, 0x0FFFFFFF])
def test_from_bits_accepts_known_masks(bits):
    assert Ops.from_bits(bits).bits() == bits


@pytest.mark.parametrize("bits, unknown", [
    (0x00001000, 0x00001000), (0x1FFFFFFF, 0x1FFFF000), (0x0FFFFFFE, 0x0FFFF000)])
def test_from_bits_refuses_unknown_bits(bits, unknown):
    with pytest.raises(tarvex.SanitizeError) as raised:
        Ops.from_bits(bits)
    error = raised.value
    assert error.kind == "InvalidOperations"
    assert error.bits == bits and error.unknown_bits == unknown
    assert str(error) == f"invalid sanitize operation bits 0x{bits:08x}; unknown bits 0x{unknown:08x}"


@pytest.mark.parametrize("bits", [-1, 2**32])
def test_from_bits_overflow(bits):
    with pytest.raises(OverflowError):
        Ops.from_bits(bits)


def test_sanitize_params_defaults():
    assert tarvex.SanitizeParams().operations.bits() == 268435455
    assert tarvex.SanitizeParams(None).operations == Ops.ALL
    assert tarvex.SanitizeParams().operations is not Ops.ALL
    assert tarvex.SanitizeParams(Ops.KEKULIZE | Ops.CLEANUP).operations.bits() == 9


def test_sanitize_forms_on_an_empty_molecule():
    molecule = tarvex.Molecule.new()
    assert len(molecule.sanitize()) == 0
    assert len(molecule.sanitize_with_params(tarvex.SanitizeParams(Ops.NONE))) == 0
    assert molecule.sanitize_() is None
    assert molecule.sanitize_with_params_(tarvex.SanitizeParams()) is None
    with pytest.raises(TypeError) as raised:
        molecule.sanitize_with_params(Ops.ALL)
    assert raised.value.__notes__ == ["while processing 'params'"]
