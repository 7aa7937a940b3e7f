"""What an SD record says of an atom reads back the same once written: for
every element and charge, bare or bonded, with or without radicals, a
record written as V2000 and as V3000 gives the atom back with its charge,
radical count and hydrogen count."""

import pytest

import tarvex as tx

ELEMENTS = [tx.Molecule.from_smiles(f"[#{z}]").to_mol().splitlines()[4][31:34].strip()
            for z in range(1, 119)]
CHARGES = range(-3, 4)


def record(symbol, charge, radical=0, bonded=False):
    """A V2000 record of the atom (and a carbon it is bonded to), its
    valence left to the reader: no valence field, its charge and radical in
    property lines."""
    lines = ["", "  test", "", f"{2 if bonded else 1:3d}{1 if bonded else 0:3d}"
             "  0  0  0  0  0  0  0  0999 V2000",
             f"    0.0000    0.0000    0.0000 {symbol:<3} 0  0  0  0  0  0  0  0  0  0  0  0"]
    if bonded:
        lines += ["    1.5000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0",
                  "  1  2  1  0"]
    if charge:
        lines.append(f"M  CHG  1   1 {charge:3d}")
    if radical:
        lines.append(f"M  RAD  1   1 {radical:3d}")
    return "\n".join(lines + ["M  END", "$$$$", ""])


def facts(molecule):
    atom = molecule.atoms()[0]
    return atom.formal_charge(), atom.radical_electrons(), atom.total_hydrogens()


def sources(symbol, charge):
    """The molecules the readers make of one atom: from records without and
    with radicals, bare and bonded, and from a SMILES bracket atom."""
    for radical in (0, 1, 2, 3):
        for bonded in (False, True):
            yield f"record radical={radical} bonded={bonded}", lambda: tx.Molecule.from_sdf(
                record(symbol, charge, radical, bonded))
    sign = "" if charge == 0 else f"{charge:+d}"
    yield "smiles", lambda: tx.Molecule.from_smiles(f"[{symbol}{sign}]")


@pytest.mark.parametrize("fmt", ["v2000", "v3000"])
def test_every_element_and_charge_reads_back_as_written(fmt):
    params = tx.MolBlockWriteParams(format=fmt)
    changed = []
    for symbol in ELEMENTS:
        for charge in CHARGES:
            for source, read in sources(symbol, charge):
                try:
                    molecule = read()
                except (tx.SdfError, tx.SmilesError):
                    continue  # not a molecule the readers make
                written = molecule.to_sdf_with_params(params)
                again = facts(tx.Molecule.from_sdf(written))
                if again != facts(molecule):
                    changed.append((symbol, charge, source, facts(molecule), again))
    assert changed == []


@pytest.mark.parametrize("fmt", ["v2000", "v3000"])
def test_bare_trivalent_bismuth_keeps_its_lone_pair(fmt):
    # Bi3+ read from a record without a valence field has no radicals; a
    # valence field written for it would have the reader pair none of its
    # two remaining outer electrons.
    molecule = tx.Molecule.from_sdf(record("Bi", 3))
    assert facts(molecule) == (3, 0, 0)
    written = molecule.to_sdf_with_params(tx.MolBlockWriteParams(format=fmt))
    assert facts(tx.Molecule.from_sdf(written)) == (3, 0, 0)
