"""Morgan fingerprints into a NumPy matrix, and a similarity search over it."""

import pathlib

import numpy

import tarvex

# The example data, from the top folder of a tarvex checkout.
DATA = pathlib.Path("examples/data")

names, molecules = [], []
for line in (DATA / "drugs.smi").read_text().splitlines():
    smiles, name = line.split()
    names.append(name)
    molecules.append(tarvex.Molecule.from_smiles(smiles))

generator = tarvex.MorganFingerprintGenerator.new(params=tarvex.MorganParams(radius=2, fp_size=2048))
matrix = generator.fingerprints(molecules, num_threads=2).to_numpy().astype(bool)  # (molecules, bits)
print(f"fingerprint matrix {matrix.shape}, {matrix.sum(axis=1).mean():.1f} bits on per molecule")

# Tanimoto similarity of a query (phenylalanine's neighbour, tyrosine) to every row.
query = generator.fingerprints([tarvex.Molecule.from_smiles("N[C@@H](Cc1ccc(O)cc1)C(=O)O")])
query_bits = query.to_numpy().astype(bool)[0]
common = (matrix & query_bits).sum(axis=1)
similarity = common / (matrix.sum(axis=1) + query_bits.sum() - common)
for row in numpy.argsort(-similarity)[:3]:
    print(f"{names[row]} {molecules[row].to_smiles()} tanimoto {similarity[row]:.2f}")

# The same value from two fingerprints directly.
best = int(numpy.argmax(similarity))
direct = molecules[best].fingerprint_morgan(radius=2, fp_size=2048).tanimoto(
    tarvex.Molecule.from_smiles("N[C@@H](Cc1ccc(O)cc1)C(=O)O").fingerprint_morgan(radius=2, fp_size=2048))
print(f"direct tanimoto of the best hit: {direct:.2f}")
