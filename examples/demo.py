"""tarvex's main jobs end to end on the shipped data, with a short report:
read an SD file with a bad record, search, fingerprint, embed and optimise a
few molecules in 3D, draw, run a reaction, read a protein structure, and
write out.

    python demo.py [FOLDER]

writes its pictures and files to FOLDER (default: tarvex-demo in the
current folder) and says where they are."""

import pathlib
import sys
import time

import tarvex

DATA = pathlib.Path(__file__).resolve().parent / "data"
OUT = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "tarvex-demo").resolve()
OUT.mkdir(parents=True, exist_ok=True)
start = time.perf_counter()
print(f"tarvex {tarvex.__version__}")

# Read: a bad record is reported and passed over, the others are read and
# perceived (valence, rings, aromaticity, stereo) on the way in.
molecules: list[tarvex.Molecule] = []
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

# 3D: embed three conformers of each of the first five acids, minimise them
# with MMFF94 and keep the lowest energy of each.
params = tarvex.EmbedParams.etkdg_v3()
params.random_seed = 7
lowest = []
for molecule in acids[:5]:
    embedded = molecule.with_hydrogens().with_3d_conformers(3, params)
    optimized = embedded.with_mmff_optimized_conformers(max_iterations=500)
    lowest.append(min(result.energy() for result in optimized.conformer_results()))
print(f"3D: {len(lowest)} acids embedded (3 conformers each) and minimised with MMFF94; "
      f"lowest energies {', '.join(f'{energy:.1f}' for energy in lowest)} kcal/mol")

# Draw: an SVG and a PNG of the first acid.
svg, png = OUT / "acid.svg", OUT / "acid.png"
acids[0].write_svg(str(svg), 400, 300)
acids[0].write_png(str(png), 400, 300)
print(f"pictures of {acids[0].properties().name()}: {svg} and {png}")

# A reaction: each acid coupled with benzylamine to its amide.
coupling = tarvex.parse_smirks("[C:1](=[O:2])[OX2H1].[NX3;H2:3]>>[C:1](=[O:2])[N:3]")
benzylamine = tarvex.Molecule.from_smiles("NCc1ccccc1")
amides = {product.to_smiles() for molecule in acids
          for products in coupling.run([molecule, benzylamine]) for product in products}
print(f"reaction: {len(acids)} acids with benzylamine give {len(amides)} distinct amides")

# A protein structure: chains, residues and a CID selection.
crambin = tarvex.BioStructure.read(str(DATA / "1crn.pdb"))
cysteines = crambin.with_selection(tarvex.BioSelection.from_cid("/1/A/(CYS)"))
disulfides = [link for link in crambin.connections() if link.kind == tarvex.BioConnectionKind.Disulf]
print(f"structure {crambin.name()}: {crambin.num_chains()} chain, {crambin.num_residues()} residues, "
      f"{crambin.num_atoms()} atoms; {cysteines.num_residues()} cysteines in "
      f"{len(disulfides)} disulfide bonds")

# Write out: fresh 2D coordinates, an SD file and a SMILES list, read back.
laid_out = [molecule.with_2d_coordinates() for molecule in molecules]
sdf = OUT / "drugs_2d.sdf"
sdf.write_text("".join(molecule.to_sdf() for molecule in laid_out))
smi = OUT / "drugs.smi"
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
print(f"files are in {OUT}")
print(f"done in {time.perf_counter() - start:.2f} s")
