"""A program that uses every domain of tarvex once, written as a user's typed
code would be. test_type_stub checks it with mypy in strict mode and, by the
line below, with --disallow-any-expr: no value that a tarvex call gives may
be untyped, so every name below has the type the stub declares for the call
that made it. It runs as a script too (test_type_stub runs it), so that it
stays a program the module accepts."""
# mypy: disallow-any-expr

import pathlib
import tempfile

import numpy
import numpy.typing

import tarvex

RECORD = """ethanol
  made by hand

  3  2  0  0  0  0  0  0  0  0999 V2000
    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0
    1.5000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0
    2.0000    1.2000    0.0000 O   0  0  0  0  0  0  0  0  0  0  0  0
  1  2  1  0
  2  3  1  0
M  END
> <ID>
E1

$$$$
"""
PDB = """ATOM      1  N   ALA A   1      11.104   6.134  -6.504  1.00  0.00           N
ATOM      2  CA  ALA A   1      11.639   6.071  -5.147  1.00  0.00           C
ATOM      3  C   ALA A   1      13.164   6.071  -5.147  1.00  0.00           C
ATOM      4  O   ALA A   1      13.791   7.128  -5.147  1.00  0.00           O
END
"""


def molecules_and_smiles() -> tarvex.Molecule:
    molecule = tarvex.Molecule.from_smiles("C[C@H](N)C(=O)O", sanitize=True)
    atoms: list[tarvex.Atom] = molecule.atoms()
    first: tarvex.Atom | None = molecule.atom(0)
    charge: int = atoms[0].formal_charge()
    label: tarvex.CipDescriptor | None = atoms[1].cip_descriptor()
    smiles: str = molecule.to_smiles()
    print(f"{smiles}: {len(atoms)} atoms, first charge {charge}, {first is not None}, {label}")
    return molecule


def sd_reading(folder: pathlib.Path) -> None:
    path = folder / "one.sdf"
    path.write_text(RECORD * 2)
    for batch in tarvex.SdfReader.open(str(path)).batches(size=1, errors="keep"):
        failures: list[tarvex.BatchError] = batch.errors()
        for item in batch:
            if item is None:
                print(f"bad record: {failures[0].message()}")
            else:
                title: str | None = item.properties().name()
                value = item.property("ID")
                print(f"read {title} with ID {value.as_string() if value is not None else None}")
    dataset = tarvex.SdfDataset.open(str(path))
    record: tarvex.SdfRecord = dataset.record(0)
    print(f"{dataset.len()} records, the first titled {record.title()}")


def smarts_search(molecule: tarvex.Molecule) -> None:
    query = tarvex.QueryGraph.from_smarts("[NX3][CX4]")
    matches: list[tarvex.MatchResult] = molecule.substruct_matches(query, max_matches=10)
    mapping: list[int] = matches[0].atom_mapping()
    found: tarvex.MatchResult | None = molecule.substruct_match(query)
    print(f"{len(matches)} matches, first {mapping}, any: {found is not None}")


def fingerprints(molecule: tarvex.Molecule) -> None:
    bits = molecule.fingerprint_morgan(radius=2, fp_size=1024)
    array: numpy.typing.NDArray[numpy.uint8] = bits.to_numpy()
    on: list[int] = bits.on_bits()
    similarity: float = bits.tanimoto(molecule.fingerprint_morgan(radius=2, fp_size=1024))
    counts: dict[int, int] = molecule.fingerprint_atom_pair_sparse_count().nonzero_elements()
    print(f"{array.sum()} bits on ({len(on)}), self-similarity {similarity}, {len(counts)} pairs")


def descriptors(molecule: tarvex.Molecule) -> None:
    weight: float = molecule.molecular_weight()
    logp: float = molecule.crippen_descriptors().logp
    rotatable: int = molecule.num_rotatable_bonds()
    print(f"weight {weight:.2f}, logP {logp:.2f}, TPSA {molecule.tpsa():.1f}, {rotatable} rotatable")


def embedding_and_force_fields(molecule: tarvex.Molecule) -> tarvex.Molecule:
    shaped = molecule.with_hydrogens().with_3d_conformers(2, tarvex.EmbedParams(random_seed=42))
    coordinates: numpy.typing.NDArray[numpy.float64] = shaped.coordinates_3d()
    mmff = shaped.mmff_energy_gradient()
    energy: float | None = mmff.energy() if mmff is not None else None
    optimized: tarvex.UffOptimizationResult = shaped.with_uff_optimized()
    uff: tarvex.UffEnergyGradient = optimized.molecule().uff_energy_gradient()
    print(f"{coordinates.shape} coordinates, MMFF {energy}, UFF {uff.energy():.2f}")
    return shaped


def alignment(shaped: tarvex.Molecule) -> None:
    rmsds: list[tarvex.ConformerRmsd] = shaped.all_conformer_best_rmsds()
    result: tarvex.AlignmentResult = shaped.best_alignment_to(shaped)
    matrix: list[list[float]] = result.transform().matrix()
    print(f"{len(rmsds)} conformer pairs, RMSD to itself {result.rmsd():.3f}, {len(matrix)} rows")


def drawing(molecule: tarvex.Molecule) -> None:
    svg: str = molecule.with_2d_coordinates().to_svg(200, 150)
    png: bytes = molecule.to_png(200, 150)
    print(f"{len(svg)} characters of SVG, {len(png)} bytes of PNG")


def reactions() -> None:
    reaction = tarvex.Reaction.from_smirks("[C:1](=[O:2])[OH:3]>>[C:1](=[O:2])[O:3]C")
    reactants = [tarvex.Molecule.from_smiles("CC(=O)O")]
    products: list[list[tarvex.Molecule]] = reaction.run(reactants)
    report: tarvex.ReactionValidationReport = reaction.validate()
    print(f"{len(products)} product sets, valid: {report.is_valid}")


def maximum_common_substructure() -> None:
    pair = [tarvex.Molecule.from_smiles("c1ccccc1CCO"), tarvex.Molecule.from_smiles("c1ccccc1CCN")]
    result: tarvex.McsResult = tarvex.maximum_common_substructure(pair)
    query: tarvex.QueryGraph | None = result.query
    print(f"MCS {result.smarts} of {result.atom_count} atoms, query: {query is not None}")


def tautomers() -> None:
    enumeration = tarvex.Molecule.from_smiles("Oc1ccccn1").enumerate_tautomers(max_tautomers=10)
    keys: list[str] = enumeration.canonical_smiles()
    canonical: tarvex.Molecule = enumeration.canonical_tautomer()
    status: tarvex.TautomerEnumerationStatus = enumeration.status()
    print(f"{len(keys)} tautomers, canonical {canonical.to_smiles()}, {status}")


def stereo() -> None:
    molecule = tarvex.Molecule.from_smiles("CC(O)C(N)C")
    isomers = molecule.enumerate_stereoisomers(max_isomers=8)
    count: int = molecule.stereoisomer_count()
    first: tarvex.Molecule | None = isomers.next()
    centers: list[tuple[int, str]] = first.with_cip_labels().find_chiral_centers() if first else []
    print(f"{count} stereoisomers, centres of the first: {centers}")


def bio_structures() -> None:
    structure = tarvex.BioStructure.from_pdb(PDB)
    residues: list[tarvex.BioResidueRow] = structure.residues()
    code: tarvex.ResidueCode = residues[0].code()
    position: tuple[float, float, float] | None = structure.atoms()[0].position()
    protein: tarvex.Protein = structure.protein()
    molecule: tarvex.Molecule = structure.to_molecule()
    print(f"{len(residues)} residue {code.name} at {position}, {protein.num_atoms()} atoms, "
          f"{molecule.num_atoms()} in the molecule")


def batches() -> None:
    batch = tarvex.MoleculeBatch.from_smiles_list(["CCO", "c1ccccc1", "not smiles"],
                                                  errors=tarvex.BatchErrorMode.KEEP)
    smiles: list[str | None] = batch.with_hydrogens().to_smiles_list()
    errors: list[tarvex.BatchError] = batch.errors()
    fingerprints = batch.with_valid_records().fingerprint_morgan_list()
    array: numpy.typing.NDArray[numpy.uint8] = fingerprints.to_numpy()
    # A record of a batch may have failed; those of its valid records have not.
    record: tarvex.Molecule | None = batch[2]
    molecules: list[tarvex.Molecule] = []
    molecules.extend(batch.with_valid_records())
    first: tarvex.Molecule = batch.with_valid_records()[0]
    head: tarvex.MoleculeBatch = batch[0:2]
    picked: tarvex.MoleculeBatch = batch.with_valid_records()[[1, 0]]
    print(f"{batch.valid_count()} valid, {len(errors)} failed ({errors[0].message()}), "
          f"{smiles}, fingerprints {array.shape}, record 2: {record}, {len(molecules)} molecules, "
          f"first {first.num_atoms()} atoms, {len(head)} and {len(picked)} records")


def errors() -> None:
    # The module sets what an error says on the exception it raises.
    try:
        tarvex.Molecule.from_smiles("C1CC")
    except tarvex.SmilesError as error:
        domain: str = error.domain
        kind: str = error.kind
        print(f"{type(error).__name__}: {domain} {kind}")
    try:
        tarvex.Molecule.from_inchi("InChI=1S/garbage")
    except tarvex.InchiError as error:
        code: tarvex.InchiErrorKind = error.kind
        diagnostic: str = error.diagnostic
        print(f"{type(error).__name__}: {code} {diagnostic}")
    try:
        tarvex.Molecule.from_smiles("CCO").atom_property(99, "key")
    except tarvex.OperationError as error:
        print(f"{type(error).__name__}: {error.kind} for atom {error.atom_index} of {error.atom_count}")


def main() -> None:
    molecule = molecules_and_smiles()
    with tempfile.TemporaryDirectory() as folder:
        sd_reading(pathlib.Path(folder))
    smarts_search(molecule)
    fingerprints(molecule)
    descriptors(molecule)
    alignment(embedding_and_force_fields(molecule))
    drawing(molecule)
    reactions()
    maximum_common_substructure()
    tautomers()
    stereo()
    bio_structures()
    batches()
    errors()


if __name__ == "__main__":
    main()
