"""Structures as molecules: keywords and the options object agree, the
options take effect (alternate locations, hydrogens), real entries convert
atom for atom, and bad options raise typed errors."""

import pytest
import tarvex

from bio_fixtures import atom_line, entry_text

S = tarvex.BioStructure

# N, CA at locations A and B, and a hydrogen.
ALTLOC_TEXT = (atom_line(1, " N", "ALA", "A", 1, 0.0, 0.0, 0.0, "N")
               + atom_line(2, " CA", "ALA", "A", 1, 1.45, 0.0, 0.0, "C", altloc="A")
               + atom_line(3, " CA", "ALA", "A", 1, 1.45, 0.3, 0.0, "C", altloc="B")
               + atom_line(4, " H", "ALA", "A", 1, -0.5, 0.8, 0.0, "H") + "END\n")


@pytest.mark.parametrize("options, atoms", [
    ({}, 2),
    ({"flavor": 1}, 3),
    ({"sanitize": False}, 3),
    ({"sanitize": False, "remove_hs": True, "flavor": 1}, 4),
    ({"sanitize": True, "remove_hs": False}, 3),
    ({"proximity_bonding": False, "flavor": 4294967295}, 4),  # an unbonded hydrogen stays
])
def test_options_choose_the_atoms_kept(options, atoms):
    structure = S.from_pdb(ALTLOC_TEXT)
    by_keywords = structure.to_molecule(**options)
    by_params = structure.to_molecule_with_params(tarvex.BioMoleculeParams(**options))
    assert by_keywords.num_atoms() == by_params.num_atoms() == atoms
    assert by_keywords.to_cx_smiles() == by_params.to_cx_smiles()


@pytest.mark.parametrize("name", ["1crn.pdb", "1A8O.cif"])
def test_real_entries_convert_every_heavy_atom(name):
    structure = S.from_text(entry_text(name))
    molecule = structure.to_molecule()
    assert molecule.num_atoms() == structure.num_atoms()
    assert molecule.num_bonds() >= molecule.num_atoms() - structure.num_chains() - 200
    assert structure.to_molecule(sanitize=False).num_atoms() == structure.num_atoms()


@pytest.mark.parametrize("call, error, note", [
    (lambda s: s.to_molecule(True), TypeError, None),
    (lambda s: s.to_molecule(sanitize=1), TypeError, "sanitize"),
    (lambda s: s.to_molecule(remove_hs=None), TypeError, "remove_hs"),
    (lambda s: s.to_molecule(flavor=-1), OverflowError, "flavor"),
    (lambda s: s.to_molecule(flavor=2**32), OverflowError, "flavor"),
    (lambda s: s.to_molecule(flavor="1"), TypeError, "flavor"),
    (lambda s: s.to_molecule(proximity_bonding=0), TypeError, "proximity_bonding"),
    (lambda s: s.to_molecule(colour=True), TypeError, None),
    (lambda s: s.to_molecule_with_params(None), TypeError, "params"),
    (lambda s: s.to_molecule_with_params(tarvex.BioReadParams()), TypeError, "params"),
])
def test_bad_options_raise(call, error, note):
    with pytest.raises(error) as caught:
        call(S.from_pdb(ALTLOC_TEXT))
    if note is not None:
        assert caught.value.__notes__ == [f"while processing '{note}'"]


def test_protein_converts_its_own_structure():
    structure = S.from_text(entry_text("1A8O.cif"))
    protein = structure.protein()
    assert protein.input_format() == structure.input_format() == "Mmcif"
    molecule = protein.to_molecule(sanitize=False)
    assert molecule.num_atoms() == protein.to_molecule_with_params(
        tarvex.BioMoleculeParams(sanitize=False)).num_atoms()
    assert 0 < molecule.num_atoms() <= structure.num_atoms()
    with pytest.raises(TypeError) as caught:
        protein.to_molecule_with_params(tarvex.BioPdbReadParams())
    assert caught.value.__notes__ == ["while processing 'params'"]


# ---- bonding by distance --------------------------------------------------

RADII = {"C": 0.76, "N": 0.71, "O": 0.66, "S": 1.05}


def cloud_lines(seed, count=1200, box=22.0):
    """Heavy atoms of one residue scattered in a box at about the density of
    a protein, so that every cell offset of the bond search is met."""
    import random

    rng = random.Random(seed)
    lines = []
    for serial in range(1, count + 1):
        element = rng.choice("CCCNOS")
        x, y, z = (rng.uniform(-box / 2, box / 2) for _ in range(3))
        lines.append(atom_line(serial, f" {element}{serial % 100}", "LIG", "A", 1, x, y, z, element,
                               record="HETATM"))
    return lines


def bonded_serials(structure):
    """The bonds of a molecule as pairs of the atoms' source lines, by the
    coordinates those atoms carry."""
    molecule = structure.to_molecule(sanitize=False)
    positions = molecule.coordinates_3d()
    key = {tuple(positions[i]): i for i in range(len(positions))}
    assert len(key) == molecule.num_atoms()
    return molecule, {frozenset((tuple(positions[molecule.bond(b).begin()]), tuple(positions[molecule.bond(b).end()])))
                      for b in range(molecule.num_bonds())}


def test_distance_bonds_agree_with_every_pair_checked():
    import numpy as np

    lines = cloud_lines(11)
    structure = S.from_pdb("".join(lines) + "END\n")
    _, bonds = bonded_serials(structure)
    # Every pair, as the bond rule reads it: single-precision positions, a
    # bond from 0.4 angstrom up to the radii's sum and 0.45.
    read = [(float(l[30:38]), float(l[38:46]), float(l[46:54])) for l in lines]
    wide = np.array(read, dtype=np.float32).astype(np.float64)
    radii = np.array([RADII[l[76:78].strip()] for l in lines], dtype=np.float32).astype(np.float64)
    expected = set()
    for i in range(len(lines)):
        d = ((wide[:i] - wide[i]) ** 2).sum(axis=1)
        reach = radii[:i] + radii[i] + 0.45
        for j in np.nonzero((d >= 0.16) & (d <= 29.7025) & (d <= reach * reach))[0]:
            expected.add(frozenset((read[i], read[j])))
    assert len(expected) > 500
    assert bonds == expected


def test_distance_bonds_do_not_depend_on_the_atom_order():
    import random

    lines = cloud_lines(5)
    _, reference = bonded_serials(S.from_pdb("".join(lines) + "END\n"))
    for seed in range(3):
        shuffled = lines[:]
        random.Random(seed).shuffle(shuffled)
        _, bonds = bonded_serials(S.from_pdb("".join(shuffled) + "END\n"))
        assert bonds == reference


CROWD_CHILD = r"""
import resource, sys
resource.setrlimit(resource.RLIMIT_AS, (1 << 30, 1 << 30))
import tarvex
count, per_residue = int(sys.argv[1]), int(sys.argv[2])
lines = "".join(f"HETATM{i % 100000:5d}  C   LIG A{i // per_residue % 10000:4d}    {0.001 * i:8.3f}   0.000   0.000"
                "  1.00 10.00           C\n" for i in range(count))
structure = tarvex.BioStructure.from_pdb(lines + "END\n")
for sanitize in (False, True):
    try:
        structure.to_molecule(sanitize=sanitize)
        print("converted")
    except tarvex.BioMoleculeError as error:
        print(type(error).__name__, error)
"""

CROWDED = "bonding by distance where more than 4096 atoms crowd around one atom"
TOO_MANY_BONDS = "bonding by distance where an atom would get more than 24 bonds: the atoms are too crowded"


@pytest.mark.parametrize("count, per_residue, refusal", [
    (4096, 4096, TOO_MANY_BONDS),  # one residue
    (4096, 1, TOO_MANY_BONDS),  # one residue each
    (20_000, 20, CROWDED),
    (100_000, 20, CROWDED),
])
def test_piled_up_atoms_are_refused_within_bounded_memory(count, per_residue, refusal):
    # Atoms 0.001 angstrom apart: every one lies within bonding reach of
    # over a thousand others. They are refused at once, in a child limited
    # to 1 GiB and a minute (checking or bonding all those pairs takes
    # hours and gigabytes; 4,096 atoms alone would get 3 million bonds).
    import subprocess
    import sys

    done = subprocess.run([sys.executable, "-c", CROWD_CHILD, str(count), str(per_residue)], capture_output=True,
                          text=True, timeout=60)
    assert done.returncode == 0, done.stderr[-2000:]
    assert done.stdout.splitlines() == [
        "BioMoleculeError detached PDB postprocessing does not support " + refusal] * 2


def test_non_finite_positions_are_refused():
    # Translating can leave a position no reader would give; the molecule
    # would carry it into every file it is written to.
    structure = S.from_pdb(atom_line(1, " N", "ALA", "A", 1, 0.0, 0.0, 0.0, "N")
                           + atom_line(2, " CA", "ALA", "A", 1, 1.45, 0.0, 0.0, "C") + "END\n")
    for offset, axis in [((0.0, 1e308, 0.0), "y"), ((1e308, 0.0, 0.0), "x")]:
        moved = structure.with_translated_coordinates(offset).with_translated_coordinates(offset)
        with pytest.raises(tarvex.BioMoleculeError) as caught:
            moved.to_molecule()
        assert str(caught.value) == (
            f"invalid detached PDB coordinates: 3D conformer 0 atom row 0 has a non-finite {axis} coordinate")
    assert structure.to_molecule().num_atoms() == 2


# ---- molecules ready for searches, descriptors and fingerprints -----------

# Patterns that read what sanitising prepares: connection counts with
# hydrogens, hydrogen counts, aromaticity and ring membership.
PREPARED_PATTERNS = ["[SX2][SX2]", "[NX3;H2]", "[OX2H]", "[CH3]", "c", "[R2]", "[#6]=[#8]", "[SeX2]"]


def residue_cids(structure):
    chains = {chain.id(): chain.source().auth_chain_id() for chain in structure.chains()}
    cids = []
    for residue in structure.residues():
        seq = residue.source().seq_id()
        cids.append(f"/1/{chains[residue.chain_id()]}/{seq.seq_num()}{seq.ins_code() or ''}")
    return sorted(set(cids))


def assert_as_ready_as_its_smiles(molecule):
    """Everything that reads a prepared molecule works on it and agrees with
    the molecule read back from its SMILES."""
    smiles = molecule.to_smiles()
    back = tarvex.Molecule.from_smiles(smiles)
    assert back.to_smiles() == smiles
    assert molecule.tpsa() == pytest.approx(back.tpsa())
    assert molecule.exact_molecular_weight() == pytest.approx(back.exact_molecular_weight())
    assert molecule.num_hba() == back.num_hba()
    assert list(molecule.fingerprint_morgan().on_bits()) == list(back.fingerprint_morgan().on_bits())
    for pattern in PREPARED_PATTERNS:
        query = tarvex.parse_smarts(pattern)
        assert len(molecule.substruct_matches(query)) == len(back.substruct_matches(query)), pattern


@pytest.mark.parametrize("name", ["1crn.pdb", "1A8O.pdb", "1A8O.cif", "examples"])
def test_converted_molecules_are_prepared_like_read_ones(name):
    if name == "examples":
        from pathlib import Path
        structure = S.read(str(Path(__file__).resolve().parents[3] / "examples" / "data" / "1crn.pdb"))
    else:
        structure = S.from_text(entry_text(name))
    whole = [structure.to_molecule(), structure.protein().to_molecule(),
             structure.to_molecule(remove_hs=False), structure.to_molecule(proximity_bonding=False)]
    for molecule in whole:
        assert_as_ready_as_its_smiles(molecule)
    for cid in residue_cids(structure):
        part = structure.with_selection(tarvex.BioSelection.from_cid(cid))
        assert part.num_atoms() > 0, cid
        assert_as_ready_as_its_smiles(part.to_molecule())


def test_the_disulphide_bridges_of_crambin_are_found():
    molecule = S.from_text(entry_text("1crn.pdb")).to_molecule()
    # Crambin's three bridges: Cys 3-40, 4-32 and 16-26, each matched both ways.
    assert len(molecule.substruct_matches(tarvex.parse_smarts("[SX2][SX2]"), uniquify=False)) == 6


# ---- the same entry from every format ---------------------------------------

def residue_chemistry(structure):
    """The formula of the whole molecule and, by residue address, the name
    and SMILES of each residue converted on its own."""
    smiles = {}
    for cid in residue_cids(structure):
        part = structure.with_selection(tarvex.BioSelection.from_cid(cid))
        smiles[cid] = (part.residues()[0].name(), part.to_molecule().to_smiles())
    return structure.to_molecule().molecular_formula(), smiles


def test_an_entry_read_from_pdb_mmcif_or_mmjson_gives_the_same_molecule():
    from pathlib import Path

    formula, residues = residue_chemistry(S.from_text(entry_text("1A8O.pdb")))
    assert formula == "C346H736N96O196S2Se4"
    mmjson = Path(__file__).resolve().parents[2] / "data" / "bio" / "1A8O.json"
    for other in (S.from_text(entry_text("1A8O.cif")), S.read(str(mmjson))):
        other_formula, other_residues = residue_chemistry(other)
        assert other_formula == formula
        assert other_residues.keys() == residues.keys()
        for cid, (name, smiles) in residues.items():
            if name == "MSE":
                # The mmCIF file lists the selenomethionines as ATOM records,
                # the PDB file as HETATM, and only a HETATM residue keeps a
                # stereocentre the standard residues do not name.
                flat = tarvex.Molecule.from_smiles(smiles.replace("@", "")).to_smiles()
                assert "@" in smiles and other_residues[cid] == (name, flat), cid
            else:
                assert other_residues[cid] == (name, smiles), cid


def test_a_structure_written_as_mmcif_reads_back_to_the_same_molecule(tmp_path):
    crambin = S.from_text(entry_text("1crn.pdb"))
    crambin.write_mmcif(str(tmp_path / "1crn.cif"))
    copy = S.read(str(tmp_path / "1crn.cif"))
    assert copy.input_format() == "Mmcif"
    assert copy.to_molecule().to_smiles() == crambin.to_molecule().to_smiles()
    formula, residues = residue_chemistry(crambin)
    assert formula == "C202H315N55O64S6"
    assert residue_chemistry(copy) == (formula, residues)
    # Double bonds and stereocentres both: the C-terminal asparagine.
    assert residues["/1/A/46"] == ("ASN", "NC(=O)C[C@H](N)C(=O)O")
