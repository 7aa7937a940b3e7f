"""The README's first example: one molecule through several jobs, then a
batch that keeps its bad input."""

import tarvex

aspirin = tarvex.Molecule.from_smiles("CC(=O)Oc1ccccc1C(=O)O")
print(aspirin.num_atoms(), round(aspirin.molecular_weight(), 2), aspirin.to_inchi_key())
print(aspirin.has_substruct_match(tarvex.parse_smarts("C(=O)[OH]")))  # True
aspirin.write_svg("aspirin.svg", 300, 200)

params = tarvex.EmbedParams.etkdg_v3()
params.random_seed = 42
optimized = aspirin.with_hydrogens().with_3d_conformers(5, params).with_mmff_optimized_conformers()
print([round(result.energy(), 2) for result in optimized.conformer_results()])

batch = tarvex.MoleculeBatch.from_smiles_list(["CCO", "c1ccnc1", "C1CC"],
                                              errors=tarvex.BatchErrorMode.KEEP)
print(batch.to_smiles_list(), [error.index() for error in batch.errors()])
