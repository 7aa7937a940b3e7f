"""tarvex's main job on a small SD file: read it, perceive, search,
fingerprint, compute descriptors, lay out and write out, with a short report.
It grows as the toolkit does."""

import pathlib
import tempfile
import time

import tarvex

DATA = pathlib.Path(__file__).resolve().parent / "data"
start = time.perf_counter()
print(f"tarvex {tarvex.__version__}")

# The molecules read; the valid records of a batch are never None.
molecules: list[tarvex.Molecule]
# Read: a bad record is reported and passed over, the others are read and
# perceived (valence, rings, aromaticity, stereo) on the way in.
molecules = []
for batch in tarvex.SdfReader.open(str(DATA / "drugs.sdf")).batches(size=16, errors="keep"):
    for error in batch.errors():
        print(f"bad record passed over: {error.message()}")
    molecules.extend(batch.with_valid_records())
rings = sum(molecule.num_rings() for molecule in molecules)
aromatic = sum(molecule.num_aromatic_rings() for molecule in molecules)
centres = sum(len(molecule.find_chiral_centers()) for molecule in molecules)
print(f"read {len(molecules)} molecules: {rings} rings ({aromatic} aromatic), "
      f"{centres} stereocentres")

# Search: a SMARTS pattern over every molecule.
acid = tarvex.parse_smarts("[CX3](=O)[OX2H1]")
acids = [molecule for molecule in molecules if molecule.has_substruct_match(acid)]
print(f"search: {len(acids)} carry a carboxylic acid")

# Fingerprint: Morgan bits, and the nearest neighbour of the first molecule.
fingerprints = [molecule.fingerprint_morgan(radius=2, fp_size=2048) for molecule in molecules]
best = max(range(1, len(molecules)), key=lambda i: fingerprints[0].tanimoto(fingerprints[i]))
print(f"fingerprints: nearest to {molecules[0].properties().name()} is "
      f"{molecules[best].properties().name()} (tanimoto {fingerprints[0].tanimoto(fingerprints[best]):.2f})")

# Descriptors.
weights = [molecule.molecular_weight() for molecule in molecules]
logps = [molecule.crippen_descriptors().logp for molecule in molecules]
print(f"descriptors: weight {min(weights):.1f} to {max(weights):.1f}, "
      f"logP {min(logps):.2f} to {max(logps):.2f}")

# Lay out and write out: fresh 2D coordinates, an SD file and a SMILES list.
laid_out = [molecule.with_2d_coordinates() for molecule in molecules]
with tempfile.TemporaryDirectory() as folder:
    sdf = pathlib.Path(folder) / "out.sdf"
    sdf.write_text("".join(molecule.to_sdf() for molecule in laid_out))
    smi = pathlib.Path(folder) / "out.smi"
    smi.write_text("".join(f"{molecule.to_smiles()} {molecule.properties().name()}\n"
                           for molecule in laid_out))
    # Without errors="keep" a bad record raises, so every item read is a molecule.
    back = [item for batch in tarvex.SdfReader.open(str(sdf)).batches() for item in batch
            if isinstance(item, tarvex.Molecule)]
    same = all(a.to_smiles() == b.to_smiles() for a, b in zip(back, molecules))
    print(f"wrote {len(back)} molecules with 2D coordinates ({sdf.stat().st_size} bytes of SD, "
          f"{smi.stat().st_size} of SMILES); read back unchanged: {same}")

try:
    tarvex.Molecule.from_smiles("C1CC")
except tarvex.SmilesError as error:
    print(f"bad input is a typed error: {type(error).__name__}: {error}")
print(f"done in {time.perf_counter() - start:.2f} s")
