"""3D conformers: embed several, optimise them with MMFF94 (and UFF), write
every conformer to an SD file with its energy as a data field, then align
them and compare them by RMSD."""

import math
import pathlib

import tarvex

# Embedding wants explicit hydrogens; ETKDGv3 is the default method, and a
# fixed seed gives the same coordinates on every run and thread count.
ibuprofen = tarvex.Molecule.from_smiles("CC(C)Cc1ccc(cc1)C(C)C(=O)O").with_hydrogens()
params = tarvex.EmbedParams.etkdg_v3()
params.random_seed = 42
params.num_threads = 2
params.prune_rms_thresh = 0.5  # as embedded, drop those within 0.5 A of one kept
embedded = ibuprofen.with_3d_conformers(10, params)
print(f"embedded {embedded.num_3d_conformers()} conformers of {embedded.num_atoms()} atoms")

# MMFF94 minimises every conformer (on two threads) and reports each energy.
optimized = embedded.with_mmff_optimized_conformers(num_threads=2, max_iterations=500)
molecule = optimized.molecule()
energies = [result.energy() for result in optimized.conformer_results()]
converged = sum(result.status_code() == 0 for result in optimized.conformer_results())
print(f"MMFF94: {converged} of {len(energies)} converged, "
      f"energies {min(energies):.2f} to {max(energies):.2f} kcal/mol")

# Those energies leave out the van der Waals and electrostatic pairs more
# than 10 A apart: minimising every conformer takes non_bonded_threshold=10.0
# (one conformer's minimisation and evaluation take 100.0). To compare
# conformers, score each one in full, with no pair left out.
full = {}
for conformer in molecule.conformers_3d():
    scored = molecule.mmff_energy_gradient(conformer_id=conformer.id(), non_bonded_threshold=math.inf)
    if scored is not None:  # None when MMFF94 has no parameters for the molecule
        full[conformer.id()] = scored.energy()

print(f"MMFF94 in full: {min(full.values()):.2f} to {max(full.values()):.2f} kcal/mol, "
      f"lowest conformer {min(full, key=full.__getitem__)}")

# UFF the same way, on a copy; the MMFF94 molecule is unchanged.
by_uff = embedded.with_uff_optimized_conformers(num_threads=2, max_iterations=500)
print(f"UFF: lowest energy {min(result.energy() for result in by_uff.conformer_results()):.2f} kcal/mol")

# One SD record per conformer: choose the conformer by its id, and carry its
# full energy as a data field.
named = molecule.to_builder().with_name("ibuprofen").build()
records = []
for conformer in named.conformers_3d():
    record = named.to_builder().with_sdf_data_field("MMFF94_ENERGY", f"{full[conformer.id()]:.4f}").build()
    choice = tarvex.MolBlockWriteParams(
        coordinate_selection=tarvex.MolCoordinateSelection.three_d(conformer.id()))
    records.append(record.to_sdf_with_params(choice))

pathlib.Path("conformers.sdf").write_text("".join(records))
back = tarvex.MoleculeBatch.read_sdf("conformers.sdf").to_list()
energy_field = back[0].property("MMFF94_ENERGY") if back[0] is not None else None
print(f"wrote conformers.sdf: {len(back)} records, the first with MMFF94_ENERGY "
      f"{energy_field.as_string() if energy_field is not None else None}")

# Superpose every conformer onto the first, and the RMSD of each pair
# (heavy atoms, over the symmetric atom maps, best fit).
aligned, report = molecule.with_aligned_conformers()
print(f"aligned onto conformer 0, RMSDs {[round(rmsd, 2) for rmsd in report.rmsds()]}")
pairs = molecule.all_conformer_best_rmsds(num_threads=2)
closest = min(pairs, key=lambda pair: pair.rmsd())
print(f"{len(pairs)} pairs, closest: conformers "
      f"{closest.probe_conformer_id()} and {closest.reference_conformer_id()}, RMSD {closest.rmsd():.2f} A")

# Two molecules: fit one conformer onto another by their best atom map.
first_of_uff = by_uff.molecule()
print(f"MMFF94 against UFF, conformer 0: best RMSD "
      f"{molecule.best_rmsd_to(first_of_uff, probe_conformer_id=0, reference_conformer_id=0):.2f} A")
