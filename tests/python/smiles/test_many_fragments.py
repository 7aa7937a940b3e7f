"""SMILES of molecules of many fragments (a mixture record, the waters and
ions of a structure): each fragment is written as it is alone, and the
canonical text does not depend on the atom order."""

import pathlib

import pytest

import tarvex

Molecule = tarvex.Molecule
Params = tarvex.SmilesWriteParams
DRUGS = pathlib.Path(__file__).resolve().parents[2] / "data" / "drugbank_7236.smi"


def drug_texts(stride):
    texts = []
    for line in DRUGS.read_text().splitlines()[::stride]:
        try:
            Molecule.from_smiles(line.split()[0])
        except tarvex.SmilesError:
            continue
        texts.append(line.split()[0])
    return texts


@pytest.fixture(scope="module")
def mixture():
    # Some six hundred drugs, fifteen thousand atoms, with waters and ions.
    texts = drug_texts(12) + ["O"] * 300 + ["[Na+]", "[Cl-]"] * 100
    return texts, Molecule.from_smiles(".".join(texts))


@pytest.mark.parametrize("params", [Params(), Params(kekule=True), Params(isomeric_smiles=False)],
                         ids=["canonical", "kekule", "not isomeric"])
def test_a_mixture_is_its_fragments_written_alone_and_sorted(mixture, params):
    texts, molecule = mixture
    alone = sorted(part for text in texts
                   for part in Molecule.from_smiles(text).to_smiles_with_params(params).split("."))
    assert molecule.to_smiles_with_params(params) == ".".join(alone)


def test_the_canonical_text_of_a_mixture_does_not_depend_on_the_atom_order(mixture):
    _, molecule = mixture
    for seed in (3, 8):
        shuffled = Molecule.from_smiles(molecule.to_random_smiles(1, seed)[0])
        assert shuffled.to_smiles() == molecule.to_smiles()
        assert shuffled.to_cx_smiles() == molecule.to_cx_smiles()


def diols(kinds):
    # One diol a kind, its two centres in an AND or an OR group of its own
    # or in the absolute group, as CX-SMILES.
    groups = []
    for k, kind in enumerate(kinds):
        label = "a" if kind == "a" else f"{kind}{k + 1}"
        groups.append(f"{label}:{7 * k + 1},{7 * k + 4}")
    return Molecule.from_smiles(".".join(["C[C@H](O)C[C@@H](C)O"] * len(kinds)) + " |" +
                                ",".join(groups) + "|")


def test_enhanced_stereo_on_every_fragment_reads_back_to_its_text():
    written = diols([("&", "o", "a")[k % 3] for k in range(1000)]).to_cx_smiles()
    assert Molecule.from_smiles(written).to_cx_smiles() == written
