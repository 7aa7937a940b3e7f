"""Atom and bond views of a molecule: what they hold, their valence facts or
errors, stored CIP labels, representations, and that they are detached
copies."""

import pytest

import tarvex

Molecule = tarvex.Molecule


def test_index_reads_and_their_errors():
    molecule = Molecule.from_smiles("CCO")
    assert molecule.atom(3) is None and molecule.bond(2) is None
    for method, name in ((molecule.atom, "atom_id"), (molecule.bond, "bond_id")):
        with pytest.raises(OverflowError) as raised:
            method(-1)
        assert raised.value.__notes__ == [f"while processing '{name}'"]
        with pytest.raises(TypeError) as raised:
            method("0")
        assert raised.value.__notes__ == [f"while processing '{name}'"]
    assert molecule.atom(True).id() == 1  # any object with __index__


def test_atom_getters_and_representation():
    atom = Molecule.from_smiles("[13CH3:7][C@H](O)N").atom(0)
    assert (atom.id(), atom.atomic_number(), atom.formal_charge(), atom.isotope(),
            atom.atom_map(), atom.explicit_hydrogens(), atom.degree()) == (0, 6, 0, 13, 7, 3, 1)
    assert atom.element() == tarvex.Element.C
    assert atom.total_hydrogens() == 3 and atom.implicit_hydrogens() == 0
    assert atom.total_valence() == 4 and atom.explicit_valence() == 4
    assert not atom.is_aromatic() and atom.no_implicit() and atom.radical_electrons() == 0
    assert repr(atom) == ("Atom(id=0, atomic_number=6, formal_charge=0, chiral_tag="
                          "'CHI_UNSPECIFIED', isotope=13, is_aromatic=false, degree=1)")
    centre = Molecule.from_smiles("[C@H](F)(Cl)Br").atom(0)
    assert centre.chiral_tag() is tarvex.ChiralTag(centre.chiral_tag_code())
    assert centre.chiral_tag_name() == centre.chiral_tag().name != "CHI_UNSPECIFIED"
    assert centre.hybridization() is tarvex.Hybridization.SP3
    assert centre.template_attachment_order() is None
    charged = Molecule.from_smiles("c1cc[n-]c1").atom(3)
    assert "formal_charge=-1" in repr(charged) and "is_aromatic=true" in repr(charged)


def test_bond_getters_and_representation():
    molecule = Molecule.from_smiles("c1ccccc1/C=C/C#N")
    aromatic = molecule.bond(0)
    assert aromatic.order() is tarvex.BondOrder.AROMATIC
    assert (aromatic.order_code(), aromatic.order_name()) == (12, "AROMATIC")
    assert aromatic.is_aromatic() and aromatic.is_conjugated()
    assert aromatic.direction_name() == "NONE" and aromatic.direction_code() == 0
    assert aromatic.direction() is tarvex.BondDirection.NONE
    assert aromatic.stereo_atoms() is None
    double = next(b for b in molecule.bonds() if b.order_name() == "DOUBLE")
    assert double.stereo() is tarvex.BondStereo(double.stereo_code())
    assert double.stereo_name() == "STEREOE" and len(double.stereo_atoms()) == 2
    assert repr(molecule.bond(0)) == ("Bond(id=0, begin=0, end=1, order='AROMATIC', "
                                      "direction='NONE', stereo='STEREONONE')")
    assert [b.id() for b in molecule.bonds()] == list(range(molecule.num_bonds()))


def test_valence_failures_travel_with_every_atom():
    builder = tarvex.MoleculeBuilder.new()
    for _ in range(6):
        builder.add_atom(tarvex.AtomSpec(tarvex.Element.C))
    for i in range(1, 6):
        builder.add_bond(tarvex.BondSpec(0, i, "single"))
    molecule = builder.build()
    atoms = molecule.atoms()
    assert atoms[0].degree() == 5 and atoms[5].atomic_number() == 6
    for getter in ("explicit_valence", "implicit_hydrogens", "total_hydrogens", "total_valence"):
        with pytest.raises(tarvex.ValenceError) as raised:
            getattr(atoms[3], getter)()
        assert raised.value.kind == "InvalidValence"
    with pytest.raises(tarvex.ValenceError):
        molecule.atom_metadata()
    with pytest.raises(tarvex.ValenceError):
        molecule.atom(2).explicit_valence()


def test_atom_metadata_modes():
    molecule = Molecule.from_smiles("C=CO")
    fresh = molecule.atom_metadata()
    assert [(m.degree(), m.explicit_valence(), m.implicit_hydrogens(), m.total_hydrogens(),
             m.total_valence()) for m in fresh] == [(1, 2, 2, 2, 4), (2, 3, 1, 1, 4),
                                                    (1, 1, 1, 1, 2)]
    assert [m.total_hydrogens() for m in molecule.atom_metadata(recalculate=False)] == [2, 1, 1]
    bare = molecule.to_builder().build()  # no derived state
    with pytest.raises(tarvex.ValenceError) as raised:
        bare.atom_metadata(False)
    assert str(raised.value) == "explicit valence is not available for atom 0"
    assert Molecule.new().atom_metadata(False) == []
    with pytest.raises(TypeError) as raised:
        molecule.atom_metadata(1)
    assert raised.value.__notes__ == ["while processing 'recalculate'"]


def test_cip_labels_stored_by_the_reader():
    # Malformed stored labels are covered with rows built natively.
    centre = Molecule.from_smiles("C[C@H](O)N").atom(1)
    assert centre.cip_descriptor() is tarvex.CipDescriptor.S
    assert isinstance(centre.cip_rank(), int)
    plain = Molecule.from_smiles("CC")
    assert plain.atom(0).cip_descriptor() is None and plain.atom(0).cip_neighbor_order() is None
    assert plain.bond(0).cip_descriptor() is None and plain.bond(0).cip_neighbor_order() is None


def test_reader_ranks_stay_per_atom_under_edits():
    # Atoms of equal rank may hold one shared rank record: editing one atom
    # changes neither its twin nor the same atom of another molecule.
    smiles = "C[C@H](O)C[C@@H](O)C"
    first, second = Molecule.from_smiles(smiles), Molecule.from_smiles(smiles)
    count = first.num_atoms()
    ranks = [first.atom_property(i, "_CIPRank") for i in range(count)]
    assert all(isinstance(rank, int) for rank in ranks) and ranks[0] == ranks[6]
    first.set_atom_property_(6, "note", "x")
    assert [first.atom_property(i, "note") for i in range(count)] == [None] * 6 + ["x"]
    assert [first.atom_property(i, "_CIPRank") for i in range(count)] == ranks
    assert [second.atom_property(i, "_CIPRank") for i in range(count)] == ranks
    assert all(second.atom_property(i, "note") is None for i in range(count))


def test_views_are_detached_snapshots():
    molecule = Molecule.from_smiles("CCO")
    atom, bond, atoms = molecule.atom(0), molecule.bond(0), molecule.atoms()
    molecule.set_atom_property_(0, "note", "x")
    molecule.sanitize_()
    molecule.add_hydrogens_()
    assert molecule.num_atoms() == 9
    assert atom.total_hydrogens() == 3 and atom.degree() == 1 and bond.end() == 1
    del molecule
    assert [a.degree() for a in atoms] == [1, 2, 1]


def test_view_classes_cannot_be_called():
    for cls in (tarvex.Atom, tarvex.Bond, tarvex.AtomMetadata, tarvex.TemplateAttachment,
                tarvex.TemplateAttachmentOrder):
        with pytest.raises(TypeError):
            cls()
