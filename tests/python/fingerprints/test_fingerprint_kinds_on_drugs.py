"""Every fingerprint kind is a property of the molecule, not of its atom
order: a drug and random SMILES of it give identical fingerprints. A
generator rebuilt from its JSON text gives identical fingerprints too."""


import tarvex
from data_files import DRUGS

SAMPLE = 120


def values(m, generator):
    return [
        m.fingerprint_topological_torsion().on_bits(),
        m.fingerprint_topological_torsion_count().nonzero_elements(),
        m.fingerprint_topological_torsion_sparse_count().nonzero_elements(),
        m.fingerprint_topological_torsion_count_legacy().nonzero_elements(),
        m.fingerprint_topological_torsion_count_with_generator(generator).nonzero_elements(),
        m.topological_torsion_ids(),
        m.fingerprint_atom_pair().on_bits(),
        m.fingerprint_atom_pair_sparse_count().nonzero_elements(),
        m.fingerprint_layered().on_bits(),
        m.fingerprint_pattern().on_bits(),
        m.fingerprint_topological().on_bits(),
        m.fingerprint_maccs().on_bits(),
    ]


def drugs():
    found = []
    with open(DRUGS) as handle:
        for number, line in enumerate(handle):
            if number % 50:
                continue
            try:
                found.append(tarvex.Molecule.from_smiles(line.split("\t")[0]))
            except ValueError:
                continue
            if len(found) == SAMPLE:
                break
    return found


def test_fingerprints_do_not_depend_on_atom_order():
    generator = tarvex.TopologicalTorsionFingerprintGenerator(
        params=tarvex.TopologicalTorsionParams(fp_size=1024, count_bounds=[1, 3]))
    rebuilt = tarvex.TopologicalTorsionFingerprintGenerator.from_json(generator.to_json())
    checked = 0
    for index, m in enumerate(drugs()):
        if m.num_atoms() > 120:
            continue
        expected = values(m, generator)
        assert values(m, rebuilt) == expected
        for text in m.to_random_smiles(2, index + 1):
            assert values(tarvex.Molecule.from_smiles(text), generator) == expected, text
        checked += 1
    assert checked > 80
