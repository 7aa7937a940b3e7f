"""Descriptor methods of Molecule: published values, the derived state each
needs, the descriptor cache and its invalidation, argument handling."""

import math

import pytest

import tarvex
from data_files import DRUGS


def mol(smiles, **kwargs):
    return tarvex.Molecule.from_smiles(smiles, **kwargs)


ASPIRIN = "CC(=O)Oc1ccccc1C(=O)O"


@pytest.mark.parametrize(
    "smiles, formula, tpsa, hbd, hba",
    [
        ("CCO", "C2H6O", 20.23, 1, 1),
        ("c1ccccc1", "C6H6", 0.0, 0, 0),
        ("CC(=O)O", "C2H4O2", 37.30, 1, 1),  # the acid OH is no acceptor here
        ("c1ccncc1", "C5H5N", 12.89, 0, 1),
        (ASPIRIN, "C9H8O4", 63.60, 1, 3),
    ],
)
def test_small_molecules(smiles, formula, tpsa, hbd, hba):
    m = mol(smiles)
    assert m.molecular_formula() == formula
    assert m.tpsa() == pytest.approx(tpsa, abs=1e-9)
    assert m.num_hbd() == hbd
    assert m.num_hba() == hba


@pytest.mark.parametrize("with_atoms, counted", [
    ("[H]OC([H])([H])C", "OCC"),
    ("[H]N([H])C(=O)N([H])[H]", "NC(N)=O"),
    ("[H][N+]([H])([H])CC([O-])=O", "[NH3+]CC([O-])=O"),
    ("[H]SC", "SC"),
    ("[H]P([H])C", "PC"),
    ("[H]N1C([H])([H])C1", "N1CC1"),
])
def test_tpsa_counts_hydrogen_atoms_as_counted_hydrogens(with_atoms, counted):
    written = mol(with_atoms, remove_hs=False)
    for params in ((False, False), (True, False)):
        assert written.tpsa_with_params(*params) == mol(counted).tpsa_with_params(*params)


def test_tpsa_of_drugs_is_the_same_with_hydrogen_atoms_and_read_back():
    lines = DRUGS.read_text().splitlines()[::40]
    compared = 0
    for line in lines:
        try:
            m = mol(line.split()[0])
        except tarvex.SmilesError:
            continue
        back = tarvex.Molecule.from_sdf(m.with_2d_coordinates().to_sdf())
        for sulfur_phosphorus in (False, True):
            value = m.tpsa_with_params(sulfur_phosphorus, False)
            assert m.with_hydrogens().tpsa_with_params(sulfur_phosphorus, False) == value, line
            assert back.tpsa_with_params(sulfur_phosphorus, False) == value, line
        compared += 1
    assert compared > len(lines) * 0.9


def test_weights_and_formula_flags():
    assert mol("CCO").molecular_weight() == pytest.approx(46.069, abs=1e-3)
    assert mol("[NH4+]").molecular_formula() == "H4N+"
    assert mol("[O-]S(=O)(=O)[O-]").molecular_formula() == "O4S-2"
    assert mol("ClC1=CC=CC=C1").molecular_formula() == "C6H5Cl"
    assert mol("[13cH]1ccccc1").molecular_formula_with_params(True, False) == "C5[13C]H6"
    deuterated = mol("[2H]C", remove_hs=False)
    assert deuterated.molecular_formula_with_params(True, True) == "CH3D"
    assert deuterated.molecular_formula_with_params(True, False) == "CH3[2H]"
    assert deuterated.molecular_formula() == "CH4"
    # One electron mass per unit of positive charge.
    shift = mol("[CH3+]").exact_molecular_weight() - mol("[CH3]").exact_molecular_weight()
    assert shift == pytest.approx(-0.00054857991, abs=1e-12)
    explicit = mol("[H]OC([H])([H])C", remove_hs=False)
    assert explicit.molecular_weight_with_params(True) == pytest.approx(
        mol("OCC").molecular_weight_with_params(True))
    with pytest.raises(TypeError) as caught:
        mol("C").molecular_weight_with_params(1)
    assert "while processing 'only_heavy'" in caught.value.__notes__


def test_crippen_and_qed_of_aspirin():
    m = mol(ASPIRIN)
    totals = m.crippen_descriptors()
    assert isinstance(totals, tarvex.CrippenTotals)
    assert totals.logp == pytest.approx(1.3101, abs=1e-9)
    assert totals.molar_refractivity == pytest.approx(44.7103, abs=1e-9)
    # Bickerton et al. report 0.55 for aspirin.
    assert m.qed() == pytest.approx(0.5501, abs=1e-4)
    with pytest.raises(TypeError):
        tarvex.CrippenTotals()


def test_counts_and_rings():
    water = mol("O")
    assert (water.lipinski_hbd(), water.lipinski_hba(), water.total_atom_count(),
            water.num_heavy_atoms()) == (2, 1, 3, 1)
    assert mol("C").fraction_csp3() == 1.0
    assert mol("N").fraction_csp3() == 0.0
    assert mol("C1CCC2(CC1)CCCC2").num_spiro_atoms() == 1
    assert mol("C1CC2CCC1C2").num_bridgehead_atoms() == 2
    assert mol("C1CCC2CCCCC2C1").num_bridgehead_atoms() == 0
    pyridine = mol("c1ccncc1")
    assert (pyridine.num_aromatic_heterocycles(), pyridine.num_aromatic_carbocycles()) == (1, 0)
    cyclohexane = mol("C1CCCCC1")
    assert cyclohexane.num_saturated_carbocycles() == 1
    assert cyclohexane.num_aromatic_rings() + cyclohexane.num_aliphatic_rings() == 1
    assert mol("CC(N)=O").num_amide_bonds() == 1
    assert mol("O" * 1200, sanitize=False).num_heteroatoms() == 1200
    assert mol("C[C@H](N)O").num_atom_stereo_centers() == 1
    assert mol("CC(N)O").num_unspecified_atom_stereo_centers() == 1


def test_counts_of_many_copies_are_their_number_times_one():
    # 1,100 copies pass 1,000 matches of every pattern: no count stops there.
    one = mol("CC(=O)NCCO")
    many = mol(".".join(["CC(=O)NCCO"] * 1100))
    counts = [
        lambda m: m.num_hbd(), lambda m: m.num_hba(), lambda m: m.lipinski_hbd(),
        lambda m: m.lipinski_hba(), lambda m: m.num_amide_bonds(),
        lambda m: m.num_heteroatoms(), lambda m: m.num_rotatable_bonds(),
    ] + [lambda m, o=option: m.num_rotatable_bonds_with_params(o)
         for option in ("default", "non_strict", "strict", "strict_linkages")]
    for count in counts:
        assert count(one) > 0
        assert count(many) == 1100 * count(one)
    for field in ("logp", "molar_refractivity"):
        alone = getattr(one.crippen_descriptors(), field)
        assert getattr(many.crippen_descriptors(), field) == pytest.approx(1100 * alone, rel=1e-9)


def test_rotatable_bond_options():
    butane = mol("CCCC")
    for option in ("default", "non_strict", "strict", "strict_linkages"):
        assert butane.num_rotatable_bonds_with_params(option) == 1
    biphenyl = mol("c1ccccc1-c1ccccc1")
    assert biphenyl.num_rotatable_bonds() == 1
    assert biphenyl.num_rotatable_bonds_with_params(
        tarvex.RotatableBondsOptions.StrictLinkages) == 0
    amide = mol("CC(=O)NC")
    assert amide.num_rotatable_bonds() == 0
    assert amide.num_rotatable_bonds_with_params("strict_linkages") == 0
    with pytest.raises(ValueError, match='"Strict"'):
        butane.num_rotatable_bonds_with_params("Strict")
    with pytest.raises(TypeError, match="expected RotatableBondsOptions or str") as caught:
        butane.num_rotatable_bonds_with_params(2)
    assert "while processing 'params'" in caught.value.__notes__


def test_topological_indices():
    butane = mol("CCCC")
    assert (butane.kappa_1(), butane.kappa_2(), butane.kappa_3(), butane.phi()) == (4.0, 3.0, 4.0, 3.0)
    ethane = mol("CC")
    assert (ethane.chi_0(), ethane.chi_1(), ethane.chi_0_n(), ethane.chi_1_v()) == (2.0, 1.0, 2.0, 1.0)
    cyclopropane = mol("C1CC1")
    assert cyclopropane.chi_3_n() == pytest.approx(2 ** -1.5)
    assert cyclopropane.chi_n_v(2) == cyclopropane.chi_2_v()
    assert cyclopropane.chi_n_n(100) == 0.0
    with pytest.raises(OverflowError):
        cyclopropane.chi_n_v(2 ** 32)
    with pytest.raises(TypeError):
        cyclopropane.chi_1_v_with_params(1)
    alpha, contributions = mol("*C#N").hall_kier_alpha_with_contributions()
    assert contributions[0] == 0.0 and len(contributions) == 3
    assert alpha == pytest.approx(sum(contributions))
    empty = mol("")
    assert (empty.chi_0(), empty.kappa_1(), empty.phi()) == (0.0, 0.0, 0.0)
    assert empty.hall_kier_alpha_with_contributions() == (0.0, [])


def test_surface_areas_and_bins():
    m = mol(ASPIRIN)
    contributions = m.labute_asa_contributions()
    assert m.labute_asa() == contributions.asa
    atoms = contributions.atom_contributions
    assert atoms == contributions.atom_contributions and atoms is not contributions.atom_contributions
    slogp, smr = m.slogp_vsa(), m.smr_vsa()
    assert len(slogp) == 12 and len(smr) == 10
    assert sum(slogp) == pytest.approx(sum(atoms))
    assert sum(smr) == pytest.approx(sum(atoms))
    assert [getattr(m, f"slogp_vsa_{i}")() for i in range(1, 13)] == slogp
    assert [getattr(m, f"smr_vsa_{i}")() for i in range(1, 11)] == smr
    assert m.slogp_vsa_with_params([], False) == [pytest.approx(sum(atoms))]
    assert len(m.smr_vsa_with_params([0.0], False)) == 2
    with pytest.raises(TypeError, match="Can't extract `str` to `Vec`"):
        m.slogp_vsa_with_params("abc", False)
    carbon = mol("[C]")
    assert carbon.labute_asa_with_params(False, True) == pytest.approx(4 * math.pi * 0.77 ** 2)


def test_mqns():
    benzene = mol("c1ccccc1").mqns()
    assert len(benzene) == 42
    expected = [0] * 42
    for index, value in {0: 6, 11: 6, 15: 3, 16: 3, 29: 6, 35: 1}.items():
        expected[index] = value
    assert benzene == expected
    assert mol("CCO").mqns(force=True) == mol("CCO").mqns()
    with pytest.raises(TypeError):
        mol("CCO").mqns(1)


def built_ethanol():
    """Ethanol from the builder: no valence assignment, no rings."""
    builder = tarvex.MoleculeBuilder.new()
    for element in (tarvex.Element.C, tarvex.Element.C, tarvex.Element.O):
        builder.add_atom(tarvex.AtomSpec(element))
    builder.add_bond(tarvex.BondSpec(0, 1, "single"))
    builder.add_bond(tarvex.BondSpec(1, 2, "single"))
    return builder.build()


def test_missing_derived_state():
    raw = built_ethanol()
    for method in ("total_atom_count", "lipinski_hbd", "fraction_csp3", "num_hba", "num_hbd",
                   "tpsa", "qed", "mqns", "chi_0_v", "crippen_descriptors", "labute_asa",
                   "num_rotatable_bonds"):
        with pytest.raises(tarvex.DescriptorReadError) as caught:
            getattr(raw, method)()
        assert caught.value.kind == "MissingPreparedValence", method
        assert caught.value.domain == "descriptors"
    # The weights, element counts and degree-based indices still answer.
    assert raw.molecular_weight() == pytest.approx(46.069, abs=1e-3)
    assert (raw.num_heteroatoms(), raw.num_heavy_atoms(), raw.lipinski_hba()) == (1, 3, 1)
    assert raw.num_aromatic_rings() == 0
    valence_only = raw.with_assigned_valence()
    assert valence_only.num_hbd() == 1
    for method in ("tpsa", "num_hba", "num_rotatable_bonds", "num_rings", "qed", "mqns"):
        with pytest.raises(tarvex.DescriptorReadError) as caught:
            getattr(valence_only, method)()
        assert caught.value.kind == "MissingInitializedRings", method
    assert valence_only.num_aromatic_rings() == 0
    assert valence_only.num_spiro_atoms() == 0


def test_algorithm_failures_carry_the_detailed_error():
    with pytest.raises(tarvex.DescriptorReadError) as caught:
        mol("[99C]", sanitize=False).molecular_weight()
    assert caught.value.kind == "Algorithm"
    cause = caught.value.__cause__
    assert isinstance(cause, tarvex.DescriptorError)
    assert cause.kind == "Unsupported"
    assert cause.function == "molecular_weight"
    assert "unknown isotope 99 for element 6" in str(cause)


def test_cache_force_and_in_place_changes():
    m = mol("CCO")
    assert m.labute_asa() == m.labute_asa_with_params(False, False)  # one cached set
    without = m.labute_asa_with_params(False, True)
    assert without < m.labute_asa_with_params(True, True)
    assert m.labute_asa_contributions_with_params(False, True).hydrogen_contribution == 0.0
    # The two TPSA settings are cached apart.
    dmso = mol("CS(C)=O")
    for _ in range(2):
        assert dmso.tpsa() == pytest.approx(17.07)
        assert dmso.tpsa_with_params(True, False) == pytest.approx(36.28)
    # An in-place change gives the molecule a fresh cache.
    ethanol = mol("CCO")
    before = ethanol.crippen_descriptors_with_params(False, False).logp
    ethanol.add_hydrogens_()
    after = ethanol.crippen_descriptors_with_params(False, False).logp
    assert before == pytest.approx(0.1441 - 0.2035 - 0.2893)
    assert after == pytest.approx(before + 5 * 0.123 - 0.2677)
    # qed leaves the cache alone and recomputes every time.
    aspirin = mol(ASPIRIN)
    assert aspirin.qed() == aspirin.qed()
    # Explicit hydrogen atoms do not change qed.
    assert mol("[H]OC([H])([H])C", remove_hs=False).qed() == pytest.approx(mol("OCC").qed())
