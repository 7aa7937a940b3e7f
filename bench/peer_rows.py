"""The everyday tasks compared with other toolkits, one row each, timed from
Python as a user calls them on one core (pin the process, e.g. with
`taskset -c 3`).

Each row runs over the drug set and prints its absolute rate: the median of
the rounds, with the slowest and fastest round beside it (the machine is
shared and noisy, so read the spread before the median). Run two builds in
alternation to compare them.

Rows:
  smiles_read         Molecule.from_smiles over every line
  smiles_read_write   Molecule.from_smiles(line).to_smiles() over every line
  smarts_screen       three patterns parsed once (benzene ring, carboxylic
                      acid, ring nitrogen), each molecule read anew before the
                      round (not timed) and tested with has_substruct_match;
                      the same screen as bench/python_smarts_screen.py
  morgan              ECFP4 (Morgan radius 2, 2048 bits) per molecule through a
                      shared generator: fingerprint_morgan_with_generator
  morgan_bulk         the same in one call: MorganFingerprintGenerator.fingerprints
                      (num_threads=1)
  morgan_keywords     the same per molecule as fingerprint_morgan(radius=2)
  morgan_default      fingerprint_morgan() with its defaults (radius 3, 2048 bits)
  morgan_keywords_2048  ECFP4 per molecule as a user writes it:
                      fingerprint_morgan(radius=2, fp_size=2048)
  tanimoto            one fingerprint's tanimoto() with the ECFP4 fingerprint of
                      every molecule (pairs per second)
  read_keywords       Molecule.from_smiles(smiles, sanitize=True) per SMILES (the
                      ones it refuses left out)
  weight              molecular_weight() per call, once per molecule
  weight_one          molecular_weight() per call, on one drug-sized molecule
  inchi               to_inchi() per molecule (the molecules it refuses left out)
  svg_2d              to_svg(300, 200) per molecule, each given 2D coordinates
                      (with_2d_coordinates) before the timing
  tpsa                tpsa() per molecule, each molecule read anew before the
                      round (not timed), so each call is the molecule's first
                      and none is answered from its descriptor cache; TPSA is
                      one of the descriptors of bench/python_descriptors.py's
                      profile, on molecules read anew in the same way
  tpsa_again          tpsa() per molecule on molecules that have answered it
                      before (the value kept by the first call)
  sd_write            to_sdf() per molecule, on molecules read from SD records
                      with 2D coordinates (laid out once, before any round):
                      one SD record of text each; bench/python_to_sdf.py times
                      the same call on molecules without a 2D layout
  sd_write_file       the same molecules as one MoleculeBatch written to an SD
                      file with write_sdf(path, n_jobs=1)
  rmsd_identity       Molecule.alignment_transform_to(reference, params) of two
                      embedded conformers (ETKDGv3, seed 42) of each of the
                      first 200 drugs with hydrogens (at most 120 atoms), under
                      the identity map given as
                      AlignmentParameters(atom_map=...): pairs per second
  rmsd_transform      the same pairs, the call as a user writes it (no parameters):
                      Molecule.alignment_transform_to(reference).rmsd(), under
                      the first substructure match (the identity for two
                      conformers of one molecule): pairs per second
  ensembles50         Molecule.with_3d_conformers_with_params(50, params) with
                      ETKDGv3, seed 42, prune_rms_thresh 0.5 and one thread,
                      over 50 drugs of varied size (every drug at an even
                      stride through the set, with hydrogens, at most 150
                      atoms): molecules per second
  uff_minimize        Molecule.with_uff_optimized_with_params(params) with
                      max_iterations 10000, so that every minimisation runs to
                      convergence, over one embedded conformer (ETKDGv3, seed
                      42) of each of the first 200 drugs with hydrogens that
                      embed and that UFF types (at most 120 atoms):
                      molecules per second
  uff_minimize_any_size  the same over the first 200 such drugs of any size
                      the minimiser takes (up to 293 atoms there)

The molecules, fingerprints and generators a row needs are made before its
timing starts.

Usage: PYTHONPATH=<build>/python python bench/peer_rows.py [row ...] [--rounds N]
                                                           [--smi FILE]
(no row named: every row)
"""

import argparse
import os
import pathlib
import statistics
import tempfile
import time

import tarvex

import data_files

DEFAULT = data_files.FOLDER / "drugbank_7236.smi"

ONE_MOLECULE = "CC(=O)Nc1ccc(O)cc1CCN(C)C(=O)OC1CCCCC1"

SCREEN_PATTERNS = ("c1ccccc1", "[CX3](=O)[OX2H1]", "[#7;R]")

RMSD_PAIRS = 200
ENSEMBLE_MOLECULES = 50
ENSEMBLE_SIZE = 50
UFF_MOLECULES = 200
UFF_ITERATIONS = 10000


def read_all(texts):
    molecules = []
    for text in texts:
        try:
            molecules.append(tarvex.Molecule.from_smiles(text))
        except tarvex.SmilesError:
            pass
    return molecules


_made = {}


def once(kind, texts, make):
    """What `make(texts)` gives, made once per kind and text list."""
    key = (kind, len(texts), texts[0] if texts else "")
    if key not in _made:
        _made[key] = make(texts)
    return _made[key]


def ecfp4():
    return tarvex.MorganFingerprintGenerator(params=tarvex.MorganParams(radius=2, fp_size=2048))


def timed(items, call):
    start = time.perf_counter()
    call()
    return items, time.perf_counter() - start


def smiles_read(texts):
    from_smiles, refused = tarvex.Molecule.from_smiles, tarvex.SmilesError

    def read():
        for text in texts:
            try:
                from_smiles(text)
            except refused:
                pass

    return timed(len(texts), read)


def smiles_read_write(texts):
    from_smiles, refused = tarvex.Molecule.from_smiles, tarvex.SmilesError

    def read_write():
        for text in texts:
            try:
                from_smiles(text).to_smiles()
            except refused:
                pass

    return timed(len(texts), read_write)


def smarts_screen(texts):
    queries = once("screen", SCREEN_PATTERNS, lambda ps: [tarvex.parse_smarts(p) for p in ps])
    molecules = read_all(texts)  # fresh each round: each match is the molecule's first search
    return timed(len(molecules),
                 lambda: sum(m.has_substruct_match(q) for m in molecules for q in queries))


def morgan(texts):
    molecules = once("molecules", texts, read_all)
    generator = ecfp4()
    return timed(len(molecules),
                 lambda: [m.fingerprint_morgan_with_generator(generator) for m in molecules])


def morgan_bulk(texts):
    molecules = once("molecules", texts, read_all)
    generator = ecfp4()
    return timed(len(molecules), lambda: generator.fingerprints(molecules, num_threads=1))


def morgan_keywords(texts):
    molecules = once("molecules", texts, read_all)
    return timed(len(molecules), lambda: [m.fingerprint_morgan(radius=2) for m in molecules])


def morgan_default(texts):
    molecules = once("molecules", texts, read_all)
    return timed(len(molecules), lambda: [m.fingerprint_morgan() for m in molecules])


def morgan_keywords_2048(texts):
    molecules = once("molecules", texts, read_all)
    return timed(len(molecules),
                 lambda: [m.fingerprint_morgan(radius=2, fp_size=2048) for m in molecules])


def read_keywords(texts):
    def readable(texts):
        kept = []
        for text in texts:
            try:
                tarvex.Molecule.from_smiles(text)
            except tarvex.SmilesError:
                continue
            kept.append(text)
        return kept

    kept = once("readable", texts, readable)
    read = tarvex.Molecule.from_smiles
    return timed(len(kept), lambda: [read(text, sanitize=True) for text in kept])


def tanimoto(texts):
    def fingerprints(texts):
        generator = ecfp4()
        return [m.fingerprint_morgan_with_generator(generator)
                for m in once("molecules", texts, read_all)]

    prints = once("ecfp4", texts, fingerprints)
    query = prints[len(prints) // 2]
    return timed(len(prints), lambda: [query.tanimoto(p) for p in prints])


def weight(texts):
    molecules = once("molecules", texts, read_all)
    return timed(len(molecules), lambda: [m.molecular_weight() for m in molecules])


def weight_one(texts):
    one = tarvex.Molecule.from_smiles(ONE_MOLECULE)
    calls = range(len(texts))
    return timed(len(calls), lambda: [one.molecular_weight() for _ in calls])


def inchi(texts):
    def with_inchi(texts):
        kept = []
        for molecule in once("molecules", texts, read_all):
            try:
                molecule.to_inchi()
            except tarvex.InchiError:
                continue
            kept.append(molecule)
        return kept

    molecules = once("inchi", texts, with_inchi)
    return timed(len(molecules), lambda: [m.to_inchi() for m in molecules])


def svg_2d(texts):
    def laid_out(texts):
        return [m.with_2d_coordinates() for m in once("molecules", texts, read_all)]

    molecules = once("svg_2d", texts, laid_out)
    return timed(len(molecules), lambda: [m.to_svg(300, 200) for m in molecules])


def tpsa(texts):
    molecules = read_all(texts)  # fresh each round: each call is the molecule's first
    return timed(len(molecules), lambda: [m.tpsa() for m in molecules])


def tpsa_again(texts):
    molecules = once("molecules", texts, read_all)
    for molecule in molecules:
        molecule.tpsa()
    return timed(len(molecules), lambda: [m.tpsa() for m in molecules])


def laid_out_records(texts):
    """SD records of the molecules that take 2D coordinates."""
    records = []
    for molecule in once("molecules", texts, read_all):
        try:
            records.append(molecule.with_2d_coordinates().to_sdf())
        except ValueError:  # the layout and writer errors are ValueErrors
            pass
    return records


def sd_write(texts):
    def read_back(texts):
        return [tarvex.Molecule.from_sdf(record) for record in once("records", texts, laid_out_records)]

    molecules = once("sd_molecules", texts, read_back)
    return timed(len(molecules), lambda: [m.to_sdf() for m in molecules])


def sd_write_file(texts):
    def batch(texts):
        return tarvex.MoleculeBatch.from_sdf_records("".join(once("records", texts, laid_out_records)),
                                                     n_jobs=1)

    molecules = once("sd_batch", texts, batch)
    folder = tempfile.mkdtemp()
    path = os.path.join(folder, "written.sdf")
    try:
        return timed(len(molecules), lambda: molecules.write_sdf(path, n_jobs=1))
    finally:
        if os.path.exists(path):
            os.remove(path)
        os.rmdir(folder)


def with_hydrogens(text):
    try:
        return tarvex.Molecule.from_smiles(text).with_hydrogens()
    except (tarvex.OperationError, ValueError):
        return None


def embedded_etkdg_v3():
    params = tarvex.EmbedParams.etkdg_v3()
    params.random_seed = 42
    return params


def rmsd_pairs(texts):
    """Two embedded conformers of each of the first drugs with hydrogens, as
    two molecules of one conformer each."""
    def pairs_of(texts):
        params = embedded_etkdg_v3()
        pairs = []
        for text in texts:
            molecule = with_hydrogens(text)
            if molecule is None or molecule.num_atoms() > 120:
                continue
            try:
                embedded = molecule.with_3d_conformers_with_params(2, params)
            except (tarvex.OperationError, ValueError):
                continue
            if embedded.num_3d_conformers() < 2:
                continue
            pairs.append((embedded.with_only_3d_conformer(embedded.coordinates_3d(0)),
                          embedded.with_only_3d_conformer(embedded.coordinates_3d(1))))
            if len(pairs) == RMSD_PAIRS:
                break
        return pairs

    return once("rmsd_pairs", texts, pairs_of)


def rmsd_identity(texts):
    def identity_calls(texts):
        return [(a.alignment_transform_to, b,
                 tarvex.AlignmentParameters(
                     atom_map=[tarvex.AlignmentAtomMap(i, i) for i in range(a.num_atoms())]))
                for a, b in rmsd_pairs(texts)]

    calls = once("rmsd_identity", texts, identity_calls)
    return timed(len(calls), lambda: [align(reference, p) for align, reference, p in calls])


def rmsd_transform(texts):
    pairs = rmsd_pairs(texts)
    return timed(len(pairs), lambda: [p.alignment_transform_to(r).rmsd() for p, r in pairs])


def ensembles50(texts):
    def sample(texts):
        stride = max(1, len(texts) // ENSEMBLE_MOLECULES)
        molecules = []
        for text in texts[::stride]:
            molecule = with_hydrogens(text)
            if molecule is not None and molecule.num_atoms() <= 150:
                molecules.append(molecule)
            if len(molecules) == ENSEMBLE_MOLECULES:
                break
        return molecules

    molecules = once("ensembles50", texts, sample)
    params = embedded_etkdg_v3()
    params.prune_rms_thresh = 0.5
    params.num_threads = 1
    return timed(len(molecules),
                 lambda: [m.with_3d_conformers_with_params(ENSEMBLE_SIZE, params) for m in molecules])


def uff_minimized(texts, most_atoms):
    """Row body: one embedded conformer of each of the first UFF_MOLECULES
    drugs of at most `most_atoms` atoms minimised to convergence."""
    def embedded(texts):
        params = embedded_etkdg_v3()
        probe = tarvex.UffOptimizationParams(max_iterations=1)
        molecules = []
        for text in texts:
            molecule = with_hydrogens(text)
            if molecule is None or molecule.num_atoms() > most_atoms:
                continue
            try:
                conformer = molecule.with_3d_conformers_with_params(1, params)
                conformer.with_uff_optimized_with_params(probe)  # UFF types every atom
            except (tarvex.OperationError, ValueError):
                continue
            if conformer.num_3d_conformers() == 1:
                molecules.append(conformer)
            if len(molecules) == UFF_MOLECULES:
                break
        return molecules

    molecules = once(f"uff_minimize{most_atoms}", texts, embedded)
    params = tarvex.UffOptimizationParams(max_iterations=UFF_ITERATIONS)
    return timed(len(molecules), lambda: [m.with_uff_optimized_with_params(params) for m in molecules])


def uff_minimize(texts):
    return uff_minimized(texts, 120)


def uff_minimize_any_size(texts):
    return uff_minimized(texts, 2048)


ROWS = {
    "smiles_read": (smiles_read, "molecules/s"),
    "smiles_read_write": (smiles_read_write, "molecules/s"),
    "smarts_screen": (smarts_screen, "molecules/s"),
    "morgan": (morgan, "molecules/s"),
    "morgan_bulk": (morgan_bulk, "molecules/s"),
    "morgan_keywords": (morgan_keywords, "molecules/s"),
    "morgan_default": (morgan_default, "molecules/s"),
    "morgan_keywords_2048": (morgan_keywords_2048, "molecules/s"),
    "read_keywords": (read_keywords, "SMILES/s"),
    "tanimoto": (tanimoto, "pairs/s"),
    "weight": (weight, "calls/s"),
    "weight_one": (weight_one, "calls/s"),
    "inchi": (inchi, "molecules/s"),
    "svg_2d": (svg_2d, "molecules/s"),
    "tpsa": (tpsa, "molecules/s"),
    "tpsa_again": (tpsa_again, "calls/s"),
    "sd_write": (sd_write, "molecules/s"),
    "sd_write_file": (sd_write_file, "molecules/s"),
    "rmsd_identity": (rmsd_identity, "pairs/s"),
    "rmsd_transform": (rmsd_transform, "pairs/s"),
    "ensembles50": (ensembles50, "molecules/s"),
    "uff_minimize": (uff_minimize, "molecules/s"),
    "uff_minimize_any_size": (uff_minimize_any_size, "molecules/s"),
}

# The texts of a row's warm-up round, where a round over the first 200 drugs
# would take as long as a timed one.
WARM_UP = {"ensembles50": 5, "uff_minimize": 5, "uff_minimize_any_size": 5}


def rate(value):
    """Whole units, or two decimals for the slow rows."""
    return f"{value:,.0f}" if value >= 100 else f"{value:,.2f}"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("rows", nargs="*", metavar="row", help=", ".join(ROWS))
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--smi", type=pathlib.Path, default=DEFAULT)
    args = parser.parse_args()
    unknown = [name for name in args.rows if name not in ROWS]
    if unknown:
        parser.error(f"unknown row {unknown[0]!r} (rows: {', '.join(ROWS)})")
    texts = [line.split()[0] for line in args.smi.read_text().splitlines() if line.strip()]
    for name in args.rows or ROWS:
        run, unit = ROWS[name]
        run(texts[:WARM_UP.get(name, 200)])  # warm-up: first-use tables and caches
        rates = []
        for _ in range(args.rounds):
            items, seconds = run(texts)
            rates.append(items / seconds)
        print(f"{name}: {rate(statistics.median(rates))} {unit} "
              f"(rounds {rate(min(rates))} .. {rate(max(rates))}, n={len(rates)})", flush=True)


if __name__ == "__main__":
    main()
