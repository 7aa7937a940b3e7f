"""Molecules cross process boundaries by pickling: a descriptor job over a
process pool, with multiprocessing and with concurrent.futures."""

import concurrent.futures
import multiprocessing
import pathlib
import pickle

import tarvex

# The example data, from the top folder of a tarvex checkout.
DATA = pathlib.Path("examples/data")


def describe(molecule: tarvex.Molecule) -> tuple[str, float, str]:
    return molecule.to_smiles(), round(molecule.molecular_weight(), 2), molecule.to_inchi_key()


def main() -> None:
    molecules = [tarvex.Molecule.from_smiles(line.split()[0])
                 for line in (DATA / "drugs.smi").read_text().splitlines()]
    # A pickle is the molecule's whole state; reading it back runs no chemistry.
    copy = pickle.loads(pickle.dumps(molecules[0]))
    print(f"pickled and back: {copy.to_smiles() == molecules[0].to_smiles()}")

    with multiprocessing.get_context("spawn").Pool(2) as pool:
        by_pool = pool.map(describe, molecules, chunksize=8)
    with concurrent.futures.ProcessPoolExecutor(
            2, mp_context=multiprocessing.get_context("spawn")) as executor:
        by_executor = list(executor.map(describe, molecules, chunksize=8))
    here = [describe(molecule) for molecule in molecules]
    print(f"{len(by_pool)} molecules described in worker processes; "
          f"same as in this process: {by_pool == here and by_executor == here}")
    print(f"first: {by_pool[0]}")


if __name__ == "__main__":
    main()
