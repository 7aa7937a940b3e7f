"""Alignment and RMSD from Python on molecules given 3D coordinates from NumPy
arrays: fits against a NumPy brute-force Kabsch, best RMSD against a brute
force over every symmetry, all-conformer matrices, the methods that move
coordinates, the parameter classes and the errors."""

import itertools
import math
import subprocess
import sys
import textwrap

import numpy as np
import pytest

import data_files
import tarvex
from tarvex import (AlignmentAtomMap, AlignmentParameters, AllConformerRmsdParameters,
                    BestAlignmentParameters, ConformerAlignmentParameters,
                    CoordinateRmsdParameters, Molecule)


def posed(smiles, *conformers):
    builder = Molecule.from_smiles(smiles).to_builder()
    for rows in conformers:
        builder.add_3d_conformer(np.asarray(rows, dtype=float))
    return builder.build()


def rows_of(molecule, k=0):
    return molecule.to_builder().coordinates().conformers_3d[k].coordinates()


def random_rotation(rng):
    q = rng.normal(size=4)
    a, b, c, d = q / np.linalg.norm(q)
    return np.array([[a * a + b * b - c * c - d * d, 2 * (b * c - a * d), 2 * (b * d + a * c)],
                     [2 * (b * c + a * d), a * a - b * b + c * c - d * d, 2 * (c * d - a * b)],
                     [2 * (b * d - a * c), 2 * (c * d + a * b), a * a - b * b - c * c + d * d]])


def kabsch(probe, reference, weights=None, reflect=False):
    """The weighted least-squares rigid move of probe onto reference by SVD:
    (rmsd over the point count, 4 x 4 matrix). With reflect the 3 x 3 part is
    the best one of determinant -1."""
    w = np.ones(len(probe)) if weights is None else np.asarray(weights, dtype=float)
    pc = (w[:, None] * probe).sum(0) / w.sum()
    rc = (w[:, None] * reference).sum(0) / w.sum()
    h = ((probe - pc) * w[:, None]).T @ (reference - rc)
    u, _, vt = np.linalg.svd(h)
    sign = np.linalg.det(vt.T @ u.T)
    target = -1.0 if reflect else 1.0
    rotation = vt.T @ np.diag([1.0, 1.0, sign * target]) @ u.T
    moved = probe @ rotation.T + (rc - rotation @ pc)
    rmsd = math.sqrt((w * ((moved - reference) ** 2).sum(1)).sum() / len(probe))
    matrix = np.eye(4)
    matrix[:3, :3] = rotation
    matrix[:3, 3] = rc - rotation @ pc
    return rmsd, matrix


CHAIN = "CCCCCCCCCC"


# ---- fits --------------------------------------------------------------------------------

@pytest.mark.parametrize("reflect", [False, True])
@pytest.mark.parametrize("weighted", [False, True])
def test_fits_agree_with_a_numpy_kabsch(reflect, weighted):
    rng = np.random.default_rng(50 + 2 * reflect + weighted)
    identity = [AlignmentAtomMap(i, i) for i in range(10)]
    for _ in range(25):
        probe = rng.uniform(-5, 5, size=(10, 3))
        reference = probe @ random_rotation(rng).T + rng.uniform(-20, 20, size=3)
        reference += rng.normal(scale=0.3, size=reference.shape)
        weights = list(rng.uniform(0.2, 4.0, size=10)) if weighted else None
        result = posed(CHAIN, probe).alignment_transform_to(
            posed(CHAIN, reference),
            AlignmentParameters(atom_map=identity, weights=weights, reflect=reflect))
        expected_rmsd, expected_matrix = kabsch(probe, reference, weights, reflect)
        assert result.rmsd() == pytest.approx(expected_rmsd, abs=1e-9)
        assert np.allclose(result.transform().matrix(), expected_matrix, atol=1e-9)
        assert [(p.probe_atom, p.reference_atom) for p in result.atom_map()] == \
            [(i, i) for i in range(10)]


def test_exact_copies_come_back_exactly_under_any_rigid_move():
    rng = np.random.default_rng(7)
    for trial in range(40):
        mirrored = trial % 4 == 3
        probe = rng.uniform(-8, 8, size=(10, 3))
        rotation = random_rotation(rng)
        shift = rng.uniform(-30, 30, size=3)
        reference = probe @ rotation.T + shift
        if mirrored:
            reference = -reference
        result = posed(CHAIN, probe).alignment_transform_to(
            posed(CHAIN, reference), AlignmentParameters(reflect=mirrored))
        assert result.rmsd() < 1e-9
        matrix = np.array(result.transform().matrix())
        sign = -1.0 if mirrored else 1.0
        assert np.allclose(matrix[:3, :3], sign * rotation, atol=1e-9)
        assert np.allclose(matrix[:3, 3], sign * shift, atol=1e-9)
        assert list(matrix[3]) == [0.0, 0.0, 0.0, 1.0]


# ---- best RMSD over symmetric maps -------------------------------------------------------

def symmetries(molecule):
    """Every permutation of the atoms that keeps elements and adjacency."""
    atoms = molecule.atoms()
    elements = [atom.atomic_number() for atom in atoms]
    bonds = {frozenset((b.begin(), b.end())) for b in molecule.bonds()}
    n = len(atoms)
    for perm in itertools.permutations(range(n)):
        if any(elements[i] != elements[perm[i]] for i in range(n)):
            continue
        if all(frozenset((perm[a], perm[b])) in bonds for a, b in map(tuple, bonds)):
            yield perm


@pytest.mark.parametrize("smiles", ["CC(=O)[O-]", "C[N+](=O)[O-]", "CC(C)(C)O", "c1ccccc1",
                                    "OC(=O)CC(=O)O"])
def test_best_rmsd_is_the_minimum_over_every_symmetry(smiles):
    rng = np.random.default_rng(len(smiles))
    n = len(Molecule.from_smiles(smiles).atoms())
    perms = list(symmetries(Molecule.from_smiles(smiles)))
    assert len(perms) > 1
    for _ in range(5):
        a = rng.uniform(-2, 2, size=(n, 3))
        b = rng.uniform(-2, 2, size=(n, 3))
        probe, reference = posed(smiles, a), posed(smiles, b)
        brute = min(kabsch(a, b[list(perm)])[0] for perm in perms)
        assert probe.best_rmsd_to(reference) == pytest.approx(brute, abs=1e-9)
        best = probe.best_alignment_to(reference)
        assert best.rmsd() == pytest.approx(brute, abs=1e-9)
        pairs = [(p.probe_atom, p.reference_atom) for p in best.atom_map()]
        assert kabsch(a[[p for p, _ in pairs]], b[[r for _, r in pairs]])[0] == \
            pytest.approx(brute, abs=1e-9)
        for threads in (2, 5, 2 ** 31 - 1):
            assert probe.best_rmsd_to(reference, num_threads=threads) == \
                pytest.approx(brute, abs=1e-12)


C60 = ("c12c3c4c5c1c6c7c8c2c9c1c3c2c3c4c4c%10c5c5c6c6c7c7c%11c8c9c8c9c1c2c1c2c3c4c3c4c%10c5c5c6"
       "c6c7c7c%11c8c8c9c1c1c2c3c2c4c5c6c3c7c8c1c23")


@pytest.mark.parametrize("max_matches", [50, 1000000])
def test_highly_symmetric_molecules_stop_at_the_match_limit(max_matches):
    rng = np.random.default_rng(60)
    rows = rng.uniform(-4, 4, size=(60, 3))
    moved = rows @ random_rotation(rng).T + 2.0
    probe, reference = posed(C60, rows), posed(C60, moved)
    # The identity map is found among the first matches, whatever the limit.
    assert probe.best_rmsd_to(reference, max_matches=max_matches, num_threads=2) < 1e-9
    assert probe.coordinate_rmsd_to(posed(C60, rows), max_matches=max_matches) < 1e-12


def test_coordinate_rmsd_measures_the_stored_frame():
    rng = np.random.default_rng(3)
    a = rng.uniform(-3, 3, size=(10, 3))
    shift = np.array([1.0, -2.0, 2.0])
    probe, reference = posed(CHAIN, a), posed(CHAIN, a + shift)
    assert probe.coordinate_rmsd_to(reference) == pytest.approx(3.0, abs=1e-12)
    assert probe.best_rmsd_to(reference) < 1e-9


def test_all_conformer_rmsds_in_pair_order_on_any_thread_count():
    rng = np.random.default_rng(11)
    smiles = "OC(=O)c1ccccc1"
    n = len(Molecule.from_smiles(smiles).atoms())
    conformers = [rng.uniform(-3, 3, size=(n, 3)) for _ in range(4)]
    molecule = posed(smiles, *conformers)
    rmsds = molecule.all_conformer_best_rmsds()
    assert [(r.probe_conformer_id(), r.reference_conformer_id()) for r in rmsds] == \
        [(1, 0), (2, 0), (2, 1), (3, 0), (3, 1), (3, 2)]
    for entry in rmsds:
        alone = posed(smiles, conformers[entry.probe_conformer_id()]).best_rmsd_to(
            posed(smiles, conformers[entry.reference_conformer_id()]))
        assert entry.rmsd() == pytest.approx(alone, abs=1e-12)
    for threads in (2, 8, 2 ** 31 - 1):
        again = molecule.all_conformer_best_rmsds(AllConformerRmsdParameters(num_threads=threads))
        assert [r.rmsd() for r in again] == [r.rmsd() for r in rmsds]
    assert posed(smiles, conformers[0]).all_conformer_best_rmsds() == []
    assert repr(rmsds[0]).startswith("ConformerRmsd(probe_conformer_id=1, reference_conformer_id=0, rmsd=")


# ---- best RMSD of molecules read with their hydrogens ------------------------------------

def terminal_pairs(molecule):
    """The terminal O and N of conjugated groups, which may swap, and their
    bonds to the centre: an O or N with one neighbour, bonded single to an
    atom that holds another such atom by a double bond, or the other way
    round."""
    atoms = molecule.atoms()
    around = {a.id(): [] for a in atoms}
    for b in molecule.bonds():
        around[b.begin()].append((b.end(), b.order_code(), b.id()))
        around[b.end()].append((b.begin(), b.order_code(), b.id()))
    terminal = {a.id() for a in atoms if a.atomic_number() in (7, 8) and len(around[a.id()]) == 1}
    loose_atoms, loose_bonds = set(), set()
    for t in terminal:
        centre, order, bond = around[t][0]
        others = {o for other, o, _ in around[centre] if other in terminal and other != t}
        if (order == 1 and 2 in others) or (order == 2 and 1 in others):
            loose_atoms.add(t)
            loose_bonds.add(bond)
    return loose_atoms, loose_bonds


def heavy_automorphisms(molecule):
    """Every map of the heavy atoms onto themselves that a match of the
    molecule onto itself, hydrogens and all, restricts to: elements kept, a
    charge or isotope kept where the atom has one, as many hydrogens (of the
    same isotopes) on each image, and each heavy bond onto a bond of the same
    order, except that conjugated terminal O or N lose their charge and their
    bond to the centre takes single or double."""
    atoms = molecule.atoms()
    loose_atoms, loose_bonds = terminal_pairs(molecule)
    bonds = {}
    hydrogens = {a.id(): [] for a in atoms}
    for b in molecule.bonds():
        i, j = b.begin(), b.end()
        bonds[(i, j)] = bonds[(j, i)] = (b.order_code(), b.id() in loose_bonds)
        for x, y in ((i, j), (j, i)):
            if atoms[y].atomic_number() == 1:
                hydrogens[x].append(atoms[y].isotope() or 0)
    heavy = [a.id() for a in atoms if a.atomic_number() != 1]

    def fits(a, b):
        p, t = atoms[a], atoms[b]
        charge = 0 if a in loose_atoms else p.formal_charge()
        return (p.atomic_number() == t.atomic_number() and (charge == 0 or charge == t.formal_charge())
                and (not p.isotope() or p.isotope() == t.isotope())
                and sorted(hydrogens[a]) == sorted(hydrogens[b]))

    image, used, found = {}, set(), []

    def extend(k):
        if k == len(heavy):
            found.append(dict(image))
            return
        a = heavy[k]
        for b in heavy:
            if b in used or not fits(a, b):
                continue
            ok = True
            for (x, y), (order, loose) in bonds.items():
                if x == a and y in image:
                    target = bonds.get((b, image[y]))
                    ok = target is not None and (target[0] in (1, 2) if loose else target[0] == order)
                    if not ok:
                        break
            if ok:
                image[a] = b
                used.add(b)
                extend(k + 1)
                del image[a]
                used.discard(b)

    extend(0)
    return heavy, found


def brute_best(heavy, automorphisms, a, b):
    return min(kabsch(a[heavy], b[[m[i] for i in heavy]])[0] for m in automorphisms)


def hydrogen_drugs(count, stride, most_heavy=40):
    out = []
    for line in data_files.DRUGS.read_text().splitlines()[::stride]:
        try:
            molecule = Molecule.from_smiles(line.split()[0])
            if molecule.num_atoms() > most_heavy:
                continue
            out.append(molecule.with_hydrogens())
        except (tarvex.OperationError, ValueError, IndexError):
            continue
        if len(out) == count:
            break
    return out


def with_rows(molecule, *conformers):
    builder = molecule.to_builder()
    for rows in conformers:
        builder.add_3d_conformer(np.asarray(rows, dtype=float))
    return builder.build()


def test_best_rmsd_with_hydrogens_is_the_minimum_over_the_heavy_atom_automorphisms():
    rng = np.random.default_rng(21)
    drugs = hydrogen_drugs(60, 89)
    assert len(drugs) == 60
    symmetric = 0
    for molecule in drugs:
        heavy, automorphisms = heavy_automorphisms(molecule)
        symmetric += len(automorphisms) > 1
        n = molecule.num_atoms()
        a = rng.uniform(-4, 4, size=(n, 3))
        # A moved, noisy copy relabelled by a random symmetry, and an
        # unrelated pose.
        relabel = automorphisms[rng.integers(len(automorphisms))]
        moved = a @ random_rotation(rng).T + 3.0
        b = rng.uniform(-4, 4, size=(n, 3))
        for i in heavy:
            b[relabel[i]] = moved[i] + rng.normal(scale=0.3, size=3)
        for reference in (b, rng.uniform(-4, 4, size=(n, 3))):
            brute = brute_best(heavy, automorphisms, a, reference)
            probe, target = with_rows(molecule, a), with_rows(molecule, reference)
            assert probe.best_rmsd_to(target) == pytest.approx(brute, abs=1e-9), molecule.to_smiles()
            assert probe.best_rmsd_to(target, num_threads=3) == pytest.approx(brute, abs=1e-9)
            # The limit counts maps of the heavy atoms, not hydrogen permutations.
            assert probe.best_rmsd_to(target, max_matches=len(automorphisms)) == pytest.approx(brute, abs=1e-9)
            pairs = [(p.probe_atom, p.reference_atom) for p in probe.best_alignment_to(target).atom_map()]
            assert {p: r for p, r in pairs} in automorphisms
    assert symmetric > 20


# Two conformers of one drug with its hydrogens: the search over every atom
# stopped at its match limit long before it reached the best map (the six
# methyls of di-tert-butylbenzene permute their hydrogens 6^6 ways), and
# took seconds to do so.
@pytest.mark.parametrize("smiles,seed,count", [
    ("CC(C)(C)c1ccc(cc1)C(C)(C)C", 5, 144),
    ("[H][C@@]12CCCC[C@]1([H])CN(C[C@@H](O)[C@H](CSC1=CC=CC=C1)NC(=O)C1=C(C)C(O)=CC=C1)"
     "[C@@H](C2)C(=O)NC(C)(C)C", 42, 12),  # nelfinavir
])
def test_best_rmsd_of_two_embedded_conformers_reaches_the_best_map(smiles, seed, count):
    params = tarvex.EmbedParams.etkdg_v3()
    params.random_seed = seed
    embedded = Molecule.from_smiles(smiles).with_hydrogens().with_3d_conformers_with_params(2, params)
    heavy, automorphisms = heavy_automorphisms(embedded)
    assert len(automorphisms) == count
    a, b = embedded.coordinates_3d(0), embedded.coordinates_3d(1)
    brute = brute_best(heavy, automorphisms, a, b)
    first, second = embedded.with_only_3d_conformer(a), embedded.with_only_3d_conformer(b)
    assert first.best_rmsd_to(second) == pytest.approx(brute, abs=1e-9)
    assert embedded.best_rmsd_to(embedded, probe_conformer_id=0, reference_conformer_id=1) == \
        pytest.approx(brute, abs=1e-9)
    assert embedded.all_conformer_best_rmsds()[0].rmsd() == pytest.approx(brute, abs=1e-9)
    # The limit counts maps of the heavy atoms: as many as there are reach the best.
    assert first.best_rmsd_to(second, max_matches=count) == pytest.approx(brute, abs=1e-9)
    assert first.without_hydrogens().best_rmsd_to(second.without_hydrogens()) == pytest.approx(brute, abs=1e-9)


MEMORY_SCRIPT = textwrap.dedent("""
    import resource, numpy as np, tarvex
    m = tarvex.Molecule.from_smiles({smiles!r}).with_hydrogens()
    rng = np.random.default_rng(1)
    builder = m.to_builder()
    for _ in range(2):
        builder.add_3d_conformer(rng.normal(scale=6.0, size=(m.num_atoms(), 3)))
    m = builder.build()
    # 300 MB of address space beyond what the process holds now; every map
    # of the search held at once would take well over 500 MB.
    pages = int(open("/proc/self/statm").read().split()[0])
    resource.setrlimit(resource.RLIMIT_AS, (pages * resource.getpagesize() + 300 * 2 ** 20,
                                            resource.getrlimit(resource.RLIMIT_AS)[1]))
    limit = 250000
    print(m.best_rmsd_to(m, ignore_hydrogens=False, max_matches=limit))
    print(m.coordinate_rmsd_to(m, max_matches=limit))
    print(m.all_conformer_best_rmsds(ignore_hydrogens=False, max_matches=limit)[0].rmsd() >= 0.0)
""")


def test_best_rmsd_memory_does_not_grow_with_the_maps():
    # A 137-atom peptide with its hydrogens, every atom counted: a quarter
    # of a million maps (137 pairs each) for each call.
    smiles = data_files.DRUGS.read_text().splitlines()[5].split()[0]
    child = subprocess.run([sys.executable, "-c", MEMORY_SCRIPT.format(smiles=smiles)],
                           capture_output=True, text=True, timeout=600)
    assert child.returncode == 0, child.stderr
    assert child.stdout.split() == ["0.0", "0.0", "True"]


# ---- moving coordinates ------------------------------------------------------------------

def test_alignment_moves_only_the_chosen_conformer_of_a_new_or_the_same_molecule():
    rng = np.random.default_rng(5)
    a, b = rng.uniform(-3, 3, size=(10, 3)), rng.uniform(-3, 3, size=(10, 3))
    probe = posed(CHAIN, a, b)
    reference = posed(CHAIN, a @ random_rotation(rng).T + 4.0)
    moved, result = probe.with_alignment_to(reference)
    assert result.rmsd() < 1e-9
    assert np.array_equal(rows_of(probe), a)
    assert np.allclose(rows_of(moved), rows_of(reference), atol=1e-9)
    assert np.array_equal(rows_of(moved, 1), b)
    in_place = probe.align_to_(reference, AlignmentParameters(probe_conformer_id=1))
    assert np.array_equal(rows_of(probe), a)
    matrix = np.array(in_place.transform().matrix())
    assert np.allclose(rows_of(probe, 1), b @ matrix[:3, :3].T + matrix[:3, 3], atol=1e-12)
    assert in_place.rmsd() == pytest.approx(kabsch(b, rows_of(reference))[0], abs=1e-9)
    itself = posed(CHAIN, a)
    assert itself.align_to_(itself).rmsd() < 1e-9
    assert np.allclose(rows_of(itself), a, atol=1e-9)


def result_bits(result):
    """A result's RMSD, transform and map, the numbers as their bytes."""
    return (np.float64(result.rmsd()).tobytes(), np.asarray(result.transform().matrix(), dtype=np.float64).tobytes(),
            [(pair.probe_atom, pair.reference_atom) for pair in result.atom_map()])


def test_every_form_of_the_identity_alignment_gives_the_same_bits():
    rng = np.random.default_rng(31)
    drugs = hydrogen_drugs(12, 397)
    assert len(drugs) == 12
    for molecule in drugs:
        n = molecule.num_atoms()
        a, b = rng.uniform(-4, 4, size=(n, 3)), rng.uniform(-4, 4, size=(n, 3))
        probe, reference = molecule.with_only_3d_conformer(a), molecule.with_only_3d_conformer(b)
        identity = [AlignmentAtomMap(i, i) for i in range(n)]
        given = AlignmentParameters(atom_map=identity)
        results = [probe.alignment_transform_to(reference),
                   probe.alignment_transform_to(reference=reference, params=None),
                   probe.alignment_transform_to(reference, AlignmentParameters()),
                   probe.alignment_transform_to(reference, probe_conformer_id=0, max_iterations=50),
                   probe.alignment_transform_to(reference, given),
                   probe.alignment_transform_to_with_params(reference, given),
                   probe.alignment_transform_to(reference, atom_map=identity),
                   # Two molecules read apart carry equal graphs in blocks of their own.
                   Molecule.from_binary(probe.to_binary()).alignment_transform_to(reference),
                   probe.with_alignment_to(reference)[1],
                   molecule.with_only_3d_conformer(a).align_to_(reference)]
        first = result_bits(results[0])
        assert first[2] == [(i, i) for i in range(n)]
        for result in results[1:]:
            assert result_bits(result) == first


def molblock(atoms, bonds):
    lines = ["", "  tarvex", "", f"{len(atoms):3d}{len(bonds):3d}  0  0  0  0  0  0  0  0999 V2000"]
    lines += [f"    0.0000    0.0000    0.0000 {symbol:<3} 0  0  0  0  0  0  0  0  0  0  0  0" for symbol in atoms]
    lines += [f"{begin + 1:3d}{end + 1:3d}  1  0" for begin, end in bonds]
    return "\n".join(lines + ["M  END", ""])


def test_the_first_match_follows_the_order_of_the_bonds():
    # Isobutane whose centre lists its methyls as 1, 3, 2: the search pairs
    # atom 2 with the first free methyl of that row, atom 3, so the first
    # match of the molecule in itself swaps two methyls.
    molecule = Molecule.from_mol(molblock("CCCC", [(0, 1), (0, 3), (0, 2)]))
    rng = np.random.default_rng(8)
    probe = molecule.with_only_3d_conformer(rng.uniform(-2, 2, size=(4, 3)))
    reference = molecule.with_only_3d_conformer(rng.uniform(-2, 2, size=(4, 3)))
    result = probe.alignment_transform_to(reference)
    swapped = [(0, 0), (1, 1), (2, 3), (3, 2)]
    assert result_bits(result)[2] == swapped
    given = AlignmentParameters(atom_map=[AlignmentAtomMap(p, r) for p, r in swapped])
    assert result_bits(probe.alignment_transform_to(reference, given)) == result_bits(result)
    straight = probe.alignment_transform_to(reference, atom_map=[AlignmentAtomMap(i, i) for i in range(4)])
    assert straight.rmsd() != result.rmsd()


def test_conformers_are_superposed_onto_the_first():
    rng = np.random.default_rng(9)
    first = rng.uniform(-3, 3, size=(10, 3))
    others = [first @ random_rotation(rng).T + rng.uniform(-5, 5, size=3) for _ in range(2)]
    molecule = posed(CHAIN, first, *others)
    aligned, report = molecule.with_aligned_conformers()
    assert len(report.rmsds()) == 2 and max(report.rmsds()) < 1e-9
    assert repr(report) == "ConformerAlignmentReport(rmsds=2)"
    assert np.array_equal(rows_of(aligned), first)
    for k in (1, 2):
        assert np.allclose(rows_of(aligned, k), first, atol=1e-9)
    assert not np.allclose(rows_of(molecule, 1), first)
    # An empty id list means every conformer, like None.
    assert len(molecule.align_conformers_(ConformerAlignmentParameters(conformer_ids=[])).rmsds()) == 2
    assert np.allclose(rows_of(molecule, 2), first, atol=1e-9)
    assert repr(Molecule.from_smiles("CC").align_conformers_()) == "ConformerAlignmentReport(rmsds=0)"


# ---- errors ------------------------------------------------------------------------------

def alignment_error(call):
    with pytest.raises(tarvex.AlignmentError) as info:
        call()
    assert info.value.domain == "alignment"
    return info.value


def test_bad_input_raises_typed_alignment_errors():
    rng = np.random.default_rng(13)
    five = posed("CCCCO", rng.uniform(size=(5, 3)), rng.uniform(size=(5, 3)))
    flat = Molecule.from_smiles("CCCCO")
    other = posed("CCN", rng.uniform(size=(3, 3)))
    cases = [
        (lambda: flat.best_rmsd_to(five), "NoConformers", "molecule has no 3D conformers", {}),
        (lambda: five.alignment_transform_to(five, probe_conformer_id=7), "ConformerNotFound",
         "conformer id 7 was not found", {"id": 7}),
        (lambda: five.alignment_transform_to(five, atom_map=[AlignmentAtomMap(10, 0)]),
         "ProbeAtomOutOfRange", "probe atom index 10 is out of range for 5 atoms",
         {"index": 10, "atom_count": 5}),
        (lambda: five.alignment_transform_to(
            five, atom_map=[AlignmentAtomMap(i, i) for i in range(3)], weights=[1.0, 2.0]),
         "WeightCountMismatch", "alignment has 3 mapped atoms but 2 weights",
         {"map_len": 3, "weight_len": 2}),
        (lambda: five.alignment_transform_to(five, weights=[1.0] * 4), "WeightCountMismatch",
         "alignment has 5 mapped atoms but 4 weights", {"map_len": 5, "weight_len": 4}),
        (lambda: five.best_rmsd_to(five, atom_maps=[[AlignmentAtomMap(0, 0)]], weights=[1.0, 1.0]),
         "WeightCountMismatch", "alignment has 1 mapped atoms but 2 weights", {}),
        (lambda: five.best_rmsd_to(five, weights=[1.0, 1.0, 0.0, 1.0, 1.0]), "NonPositiveWeight",
         "alignment weight at index 2 must be positive", {"index": 2}),
        (lambda: five.best_rmsd_to(five, atom_maps=[[]]), "EmptyAtomMap", "alignment atom map is empty", {}),
        (lambda: five.best_rmsd_to(other), "NoSubstructureMatch",
         "no substructure match found between the reference and probe molecules", {}),
        (lambda: five.best_rmsd_to(five, num_threads=0), "ThreadSelection", None, {}),
        (lambda: five.all_conformer_best_rmsds(num_threads=-1), "ThreadSelection", None, {}),
    ]
    for call, kind, message, attributes in cases:
        error = alignment_error(call)
        assert error.kind == kind
        if message is not None:
            assert str(error) == message
        for name, value in attributes.items():
            assert getattr(error, name) == value
    # The moving methods raise the same failure as an operation error.
    with pytest.raises(tarvex.OperationError) as info:
        flat.with_alignment_to(five)
    assert info.value.kind == "Alignment" and str(info.value) == "molecule has no 3D conformers"
    assert isinstance(info.value.__cause__, tarvex.AlignmentError)
    assert info.value.__cause__.kind == "NoConformers"
    with pytest.raises(TypeError):
        five.best_rmsd_to("CCCCO")
    with pytest.raises(TypeError):
        five.best_rmsd_to_with_params(five, AlignmentParameters())
    with pytest.raises(TypeError):
        five.best_rmsd_to(five, BestAlignmentParameters(), max_matches=3)


def test_non_finite_coordinates_never_reach_an_rmsd():
    for bad in (math.nan, math.inf):
        rows = np.zeros((3, 3))
        rows[1, 2] = bad
        builder = Molecule.from_smiles("CCO").to_builder()
        with pytest.raises((tarvex.OperationError, ValueError)):
            builder.add_3d_conformer(rows)
            builder.build()


# ---- parameter classes -------------------------------------------------------------------

def test_parameter_defaults_and_conversions():
    best = BestAlignmentParameters()
    assert (best.probe_conformer_id, best.reference_conformer_id, best.atom_maps, best.weights,
            best.reflect, best.max_iterations, best.max_matches,
            best.symmetrize_conjugated_terminal_groups, best.ignore_hydrogens,
            best.num_threads) == (-1, -1, [], None, False, 50, 1000000, True, True, 1)
    plain = AlignmentParameters()
    assert (plain.atom_map, plain.weights, plain.reflect, plain.max_iterations) == (None, None, False, 50)
    positional = AlignmentParameters(0, 1, None, None, True, 7)
    assert (positional.probe_conformer_id, positional.reference_conformer_id,
            positional.reflect, positional.max_iterations) == (0, 1, True, 7)
    assert CoordinateRmsdParameters(atom_maps=None).atom_maps == []
    assert CoordinateRmsdParameters(weights=[1, 2]).weights == [1.0, 2.0]
    assert AllConformerRmsdParameters(weights=[]).weights == []
    assert CoordinateRmsdParameters(max_matches=-5).max_matches == -5
    assert AllConformerRmsdParameters(num_threads=0).num_threads == 0
    assert ConformerAlignmentParameters(atom_indices=[3, 1]).atom_indices == [3, 1]
    assert AlignmentParameters(max_iterations=4294967295).max_iterations == 4294967295
    refused = [
        (lambda: AlignmentParameters(max_iterations=4294967296), OverflowError, "max_iterations"),
        (lambda: AlignmentParameters(max_iterations=-1), OverflowError, "max_iterations"),
        (lambda: AlignmentParameters(probe_conformer_id=2 ** 31), OverflowError, "probe_conformer_id"),
        (lambda: BestAlignmentParameters(max_matches=2 ** 31), OverflowError, "max_matches"),
        (lambda: BestAlignmentParameters(reflect=1), TypeError, "reflect"),
        (lambda: AlignmentParameters(atom_map="ab"), TypeError, "atom_map"),
        (lambda: AlignmentParameters(atom_map=[(0, 1)]), TypeError, "atom_map"),
        (lambda: CoordinateRmsdParameters(weights="abc"), TypeError, "weights"),
        (lambda: CoordinateRmsdParameters(weights=5), TypeError, "weights"),
        (lambda: BestAlignmentParameters(atom_maps=["ab"]), TypeError, "atom_maps"),
        (lambda: ConformerAlignmentParameters(conformer_ids=[-1]), OverflowError, "conformer_ids"),
        (lambda: AlignmentAtomMap(-1, 0), OverflowError, "probe_atom"),
        (lambda: AlignmentAtomMap(0), TypeError, None),
    ]
    for make, kind, argument in refused:
        with pytest.raises(kind) as info:
            make()
        if argument is not None:
            assert f"while processing '{argument}'" in info.value.__notes__
    with pytest.raises(TypeError, match="'tuple' object is not an instance of 'AlignmentAtomMap'"):
        AlignmentParameters(atom_map=[(0, 1)])
    with pytest.raises(TypeError, match="Can't extract `str` to `Vec`"):
        CoordinateRmsdParameters(weights="abc")


def test_assignment_keeps_the_old_value_when_refused_and_copies_maps():
    best = BestAlignmentParameters(max_matches=9)
    with pytest.raises(TypeError) as info:
        best.max_matches = "x"
    assert info.value.__notes__ == ["while processing 'value'"] and best.max_matches == 9
    best.atom_maps = None
    assert best.atom_maps == []
    plain = AlignmentParameters(max_iterations=9)
    with pytest.raises(TypeError) as info:
        plain.max_iterations = "x"
    assert info.value.__notes__ == ["while processing 'max_iterations'"] and plain.max_iterations == 9
    pair = AlignmentAtomMap(2, 5)
    assert repr(pair) == "AlignmentAtomMap(probe_atom=2, reference_atom=5)"
    plain.atom_map = [pair]
    pair.probe_atom = 7
    read = plain.atom_map
    assert (read[0].probe_atom, read[0].reference_atom) == (2, 5)
    read[0].probe_atom = 8
    # The object keeps its own copy: a fit under it still pairs atom 2 with 5.
    rng = np.random.default_rng(23)
    chain = posed(CHAIN, rng.uniform(size=(10, 3)))
    used = chain.alignment_transform_to(chain, plain).atom_map()
    assert [(p.probe_atom, p.reference_atom) for p in used] == [(2, 5)]
    with pytest.raises(AttributeError):
        plain.no_such_field = 1
    with pytest.raises(AttributeError):
        del best.max_matches


def test_replace_new_and_keyword_forms():
    p, q = CoordinateRmsdParameters(max_matches=3), CoordinateRmsdParameters(max_matches=4)
    p._configuration_replace(q)
    assert (p.max_matches, q.max_matches) == (4, 3)
    p._configuration_replace(p)
    assert p.max_matches == 4
    with pytest.raises(TypeError):
        BestAlignmentParameters()._configuration_replace(AlignmentParameters())
    assert type(BestAlignmentParameters.new(num_threads=3)) is BestAlignmentParameters
    assert BestAlignmentParameters.new(num_threads=3).num_threads == 3
    assert repr(AlignmentAtomMap.new(1, 2)) == "AlignmentAtomMap(probe_atom=1, reference_atom=2)"
    rng = np.random.default_rng(17)
    a = rng.uniform(-3, 3, size=(10, 3))
    probe, reference = posed(CHAIN, a), posed(CHAIN, a + 1.0)
    result = probe.alignment_transform_to(reference, atom_map=[AlignmentAtomMap(i, i) for i in range(6)])
    assert result.rmsd() < 1e-9
    assert repr(result).startswith("AlignmentResult(rmsd=0") and repr(result).endswith(", mapped_atoms=6)")
    assert "e-" not in repr(result)
    assert repr(result.transform()) == "AlignmentTransform(matrix=4x4)"
    assert np.allclose(np.array(result.transform().matrix())[:, 3], [1.0, 1.0, 1.0, 1.0], atol=1e-9)
    for cls in (tarvex.AlignmentResult, tarvex.AlignmentTransform, tarvex.ConformerRmsd,
                tarvex.ConformerAlignmentReport):
        with pytest.raises(TypeError):
            cls()
