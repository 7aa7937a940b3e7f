"""Every written form of every molecule of a SMILES file, one block per line,
so that two builds can be compared byte for byte after a change that is to
keep the writer's output as it is.

Per input line: the read error's text, or the canonical SMILES, its Kekule
and non-isomeric forms, the form with every bond and hydrogen explicit, the
CX SMILES, the canonical fragment SMILES of the first half of the atoms, and
the canonical SMILES of three random writings read back (fixed seeds), each
write error given by its text.

Usage: PYTHONPATH=<build>/python python bench/smiles_outputs.py out.txt [smi file]
then `cmp` the files of two builds.
"""

import pathlib
import sys

import tarvex

DEFAULT = next((folder / "shared" / "data" / "drugbank_7236.smi"
                for folder in pathlib.Path(__file__).resolve().parents
                if (folder / "shared" / "data" / "drugbank_7236.smi").exists()),
               pathlib.Path("drugbank_7236.smi"))


def attempt(write):
    try:
        return write()
    except Exception as error:  # the text of any failure is part of the output
        return f"! {type(error).__name__}: {error}"


def forms(molecule, seed):
    half = list(range((len(molecule) + 1) // 2))
    yield attempt(molecule.to_smiles)
    yield attempt(lambda: molecule.to_smiles(kekule=True))
    yield attempt(lambda: molecule.to_smiles(isomeric_smiles=False))
    yield attempt(lambda: molecule.to_smiles(all_bonds_explicit=True, all_hydrogens_explicit=True))
    yield attempt(molecule.to_cx_smiles)
    yield attempt(lambda: molecule.to_fragment_smiles(atoms=half))
    randoms = attempt(lambda: molecule.to_random_smiles(3, seed))
    if isinstance(randoms, str):
        yield randoms
        return
    for text in randoms:
        yield attempt(lambda: tarvex.Molecule.from_smiles(text).to_smiles())


def main():
    out = pathlib.Path(sys.argv[1])
    path = pathlib.Path(sys.argv[2]) if len(sys.argv) > 2 else DEFAULT
    lines = [line for line in path.read_text().splitlines() if line.strip()]
    with out.open("w") as sink:
        for number, line in enumerate(lines):
            text = line.split()[0]
            try:
                molecule = tarvex.Molecule.from_smiles(text)
            except Exception as error:
                sink.write(f"{number}\t! {type(error).__name__}: {error}\n")
                continue
            sink.write(f"{number}\t" + "\t".join(forms(molecule, 1000 + number)) + "\n")


if __name__ == "__main__":
    main()
