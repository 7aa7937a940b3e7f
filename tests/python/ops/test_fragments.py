"""Fragments, the largest fragment and the Murcko scaffolds of Molecule."""

import inspect

import pytest

import tarvex


def mol(smiles, **kwargs):
    return tarvex.Molecule.from_smiles(smiles, **kwargs)


def smiles_of(molecules):
    return [m.to_smiles() for m in molecules]


def test_fragments_in_order_of_their_lowest_atom():
    source = mol("CCO.CCCCCCC.[Cl-]")
    parts = source.fragments()
    assert smiles_of(parts) == ["CCO", "CCCCCCC", "[Cl-]"]
    assert [len(p) for p in parts] == [3, 7, 1]
    assert source.num_atoms() == 11  # the source is unchanged
    assert smiles_of(mol("c1ccccc1O").fragments()) == [mol("c1ccccc1O").to_smiles()]
    assert tarvex.Molecule.new().fragments() == []


def test_largest_fragment_takes_the_later_on_ties():
    assert mol("[Cl-].[Na+]").largest_fragment().to_smiles() == "[Na+]"
    assert mol("CCCO.CC").largest_fragment().to_smiles() == "CCCO"
    # Explicit hydrogen atoms count.
    with_h = mol("[H]C([H])([H])[H].CCO", remove_hs=False)
    assert with_h.largest_fragment().num_atoms() == 5
    with pytest.raises(tarvex.OperationError) as raised:
        tarvex.Molecule.new().largest_fragment()
    assert raised.value.kind == "EmptyFragments"
    assert str(raised.value) == "largest_fragment requires at least one atom"


def test_a_fragment_that_cannot_be_sanitised_fails_the_call():
    source = mol("CC.C(C)(C)(C)(C)C", sanitize=False)
    for method in (source.fragments, source.largest_fragment):
        with pytest.raises(tarvex.OperationError) as raised:
            method()
        assert raised.value.kind == "Fragments"
        assert raised.value.domain == "operation"
        assert str(raised.value).startswith("final sanitation failed for fragment 1: ")
        assert raised.value.__cause__ is not None


# However many fragments there are, and whether they hold stereo or groups,
# each carries the molecule's name, data fields and stored properties.
@pytest.mark.parametrize("smiles", [
    "CCO",
    "CCO.O",
    "CCO.CN.[Cl-]",
    "CCO.O.O.O",
    "CCO.CN.CC.[Na+].[Cl-]",
    "C[C@H](O)F.CN.CC.[Na+].[Cl-]",
    "C/C=C/C.CN.CC.O.[Na+].[Cl-]",
    "C[C@H](O)F.C[C@@H](O)Cl.CN.O.[K+] |o1:1,&1:5|",
    "CCO.CN.O.O |Sg:n:0,1,2:n:ht|",
])
def test_every_fragment_keeps_the_molecule_data(smiles):
    source = (mol(smiles).to_builder().with_name("salt").with_sdf_data_field("ID", "7")
              .with_property("origin", "drawn").build())
    parts = source.fragments()
    assert len(parts) == smiles.split(" ")[0].count(".") + 1
    for part in parts + [source.largest_fragment()]:
        assert part.properties().name() == "salt"
        assert part.properties().sdf_data_fields() == [("ID", "7")]
        assert part.property("origin").as_string() == "drawn"


@pytest.mark.parametrize("smiles, murcko, net, decomposed", [
    ("Cc1ccccc1", "c1ccccc1", "*c1ccccc1", "c1ccccc1"),
    ("O=C1CCCCC1", "C1CCCCC1", "*=C1CCCCC1", "O=C1CCCCC1"),
    ("CCc1ccccc1", "c1ccccc1", "*c1ccccc1", "c1ccccc1"),
    ("c1ccccc1CCCc1ccccc1", "c1ccc(CCCc2ccccc2)cc1", "c1ccc(CCCc2ccccc2)cc1",
     "c1ccc(CCCc2ccccc2)cc1"),
    ("CCCCCC", "", "", ""),
])
def test_scaffolds(smiles, murcko, net, decomposed):
    source = mol(smiles)
    canonical = lambda text: mol(text).to_smiles() if text else ""  # noqa: E731
    assert source.murcko_scaffold().to_smiles() == canonical(murcko)
    assert source.net_scaffold().to_smiles() == canonical(net)
    assert source.murcko_decompose().to_smiles() == canonical(decomposed)
    assert source.to_smiles() == mol(smiles).to_smiles()


def test_scaffolds_of_an_empty_molecule():
    empty = tarvex.Molecule.new()
    for method in (empty.murcko_scaffold, empty.net_scaffold, empty.murcko_decompose):
        assert method().num_atoms() == 0


def test_decomposition_needs_ring_information():
    # Sanitising with no operation leaves the molecule without ring facts.
    bare = mol("C1CC1C").sanitize_with_params(
        tarvex.SanitizeParams(tarvex.SanitizeOperations.NONE))
    with pytest.raises(tarvex.OperationError) as raised:
        bare.murcko_decompose()
    assert raised.value.kind == "Scaffold"
    assert str(raised.value) == "MurckoDecompose requires initialized ring information"
    assert bare.murcko_scaffold().to_smiles() == "C1CC1"


@pytest.mark.parametrize("name", [
    "fragments", "largest_fragment", "murcko_scaffold", "net_scaffold", "murcko_decompose"])
def test_signatures(name):
    method = getattr(tarvex.Molecule, name)
    assert str(inspect.signature(method)) == "(self, /)"
    assert method.__doc__
