"""Tautomer results of every drug of a SMILES file with the default settings,
one line per drug: its row, the enumeration status, the number of tautomers,
a digest of the keys in result order together with each tautomer's atom
rows (explicit hydrogens, no-implicit flag, charge, chiral tag) and bond
stereo, the score total of each tautomer, and the canonical tautomer's
SMILES. Two builds give the same results exactly when their outputs are
equal, which makes this the check to run before and after any change to
enumeration or scoring. Several minutes on one core.

Usage: PYTHONPATH=<build>/python python bench/tautomer_results.py [smi file [k/n]] > out.txt
(with k/n only the rows whose number is k modulo n, to share the work out)
"""

import hashlib

import tarvex
from drug_rows import print_rows


def molecule_rows(molecule):
    atoms = [
        (a.explicit_hydrogens(), a.no_implicit(), a.formal_charge(), a.chiral_tag_code())
        for a in molecule.atoms()
    ]
    return repr(atoms)


def line_for(row, smiles):
    try:
        molecule = tarvex.Molecule.from_smiles(smiles)
    except tarvex.SmilesError:
        return f"{row} unread"
    try:
        found = molecule.enumerate_tautomers()
    except tarvex.OperationError as error:
        return f"{row} error {type(error).__name__}: {error}"
    digest = hashlib.sha1()
    scores = []
    for key, tautomer in found.entries():
        digest.update(key.encode())
        digest.update(tautomer.to_smiles().encode())
        digest.update(molecule_rows(tautomer).encode())
        scores.append(str(tautomer.tautomer_score().total()))
    try:
        canonical = found.canonical_tautomer_with_params(tarvex.TautomerParams()).to_smiles()
        direct = molecule.canonical_tautomer().to_smiles()
    except tarvex.OperationError as error:
        canonical = direct = f"{type(error).__name__}: {error}"
    status = str(found.status()).rsplit(".", 1)[-1]
    return (f"{row} {status} {len(found)} {digest.hexdigest()[:16]} "
            f"{','.join(scores)} {canonical} {direct}")


if __name__ == "__main__":
    print_rows(line_for)
