"""What the fingerprint, similarity, weight and InChI calls give, one line per
input line: Morgan bit fingerprints under several settings (through the
plain method, a shared generator and the bulk call, with redundant
environments, chirality, several bits per feature and centres chosen by
the caller), Morgan counts, the Tanimoto similarity of each fingerprint with
that of a fixed molecule, the average and exact molecular weights with and
without hydrogens, and the InChI and InChIKey under several option texts, or
the error text of a call that fails. Two builds compute alike exactly when
their outputs are equal: the check to run before and after a change to any
of these calls.

Usage: PYTHONPATH=<build>/python python bench/fingerprint_weight_inchi_results.py [smi file [k/n]] > out.txt
(with k/n only the rows whose number is k modulo n, to share the work out)
"""

import hashlib

import tarvex
from drug_rows import print_rows

QUERY = tarvex.Molecule.from_smiles("CC(=O)Nc1ccc(O)cc1CCN(C)C(=O)OC1CCCCC1")

GENERATORS = [
    tarvex.MorganFingerprintGenerator(params=tarvex.MorganParams(**settings))
    for settings in (
        {"radius": 2},
        {"radius": 3, "fp_size": 1024, "include_chirality": True},
        {"radius": 4, "include_redundant_environments": True},
        {"radius": 2, "fp_size": 4096, "bits_per_feature": 3},
        {"radius": 2, "use_bond_types": False, "include_ring_membership": False},
        {"radius": 2, "count_simulation": True},
    )
]
QUERY_PRINTS = [QUERY.fingerprint_morgan_with_generator(g) for g in GENERATORS]

INCHI_OPTIONS = ["", "-SNon", "/FixedH /RecMet", "-KET -15T"]


def guarded(call):
    try:
        return call()
    except Exception as error:  # a call that fails is part of the result
        diagnostic = getattr(error, "diagnostic", None)
        return f"<{type(error).__name__}: {error}" + (f" ({diagnostic})>" if diagnostic else ">")


def digest(value):
    return hashlib.sha1(repr(value).encode()).hexdigest()[:16]


def bits(fingerprint):
    return (fingerprint.n_bits(), digest(fingerprint.on_bits()))


def line_for(row, smiles):
    try:
        molecule = tarvex.Molecule.from_smiles(smiles)
    except tarvex.SmilesError as error:
        return f"{row} refused {type(error).__name__}: {error}"
    fields = [guarded(lambda: bits(molecule.fingerprint_morgan()))]
    for generator, query in zip(GENERATORS, QUERY_PRINTS):
        made = guarded(lambda: molecule.fingerprint_morgan_with_generator(generator))
        if isinstance(made, str):
            fields.append(made)
            continue
        bulk = generator.fingerprints([molecule], num_threads=1)[0]
        fields.append((bits(made), bulk.on_bits() == made.on_bits(), repr(query.tanimoto(made))))
    half = tarvex.MorganCallParams(from_atoms=list(range((len(molecule) + 1) // 2)))
    fields.append(guarded(lambda: bits(molecule.fingerprint_morgan_with_generator(
        GENERATORS[0], params=half))))
    fields.append(guarded(lambda: digest(molecule.fingerprint_morgan_sparse_count().nonzero_elements())))
    fields.append(guarded(lambda: digest(molecule.fingerprint_morgan_count().nonzero_elements())))
    fields.append(guarded(lambda: repr(molecule.molecular_weight())))
    fields.append(guarded(lambda: repr(molecule.exact_molecular_weight())))
    fields.append(guarded(lambda: repr(molecule.molecular_weight_with_params(True))))
    for options in INCHI_OPTIONS:
        fields.append(guarded(lambda: molecule.to_inchi(options=options)))
    fields.append(guarded(molecule.to_inchi))
    fields.append(guarded(molecule.to_inchi_key))
    return f"{row} " + " | ".join(str(field) for field in fields)


if __name__ == "__main__":
    print_rows(line_for)
