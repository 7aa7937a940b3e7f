"""Everything the writers give for molecules of many fragments, one line per
molecule and call: the text (its length, digest and start when long) or the
error. The molecules are waters, ions, metal salts, mixtures of drugs (some
repeated, some with their atoms in a random order), stereo of every kind
the writer knows, atom maps, isotopes, dative bonds, charges, enhanced
stereo on every fragment or on a few among waters, CX radicals, atom
properties, labels and substance groups, and a mixture with 2D
coordinates; the calls are canonical, non-canonical, Kekule, non-isomeric,
explicit, rooted and other SMILES, CX-SMILES, random SMILES from a seed,
fragment SMILES and fragment CX-SMILES of every atom or of a third of them
(with bond subsets and symbols), SMARTS and CX-SMARTS. Two builds write
molecules of many fragments alike exactly when their outputs are equal, the
check to run before and after a change to the writers' handling of
fragments. A `scale` above 1 makes every molecule that many times larger.

Usage: PYTHONPATH=<build>/python python bench/many_fragments_results.py [smi file [scale]] > out.txt
"""

import hashlib
import pathlib
import random
import sys

import tarvex

DRUG_SET = pathlib.Path(__file__).resolve().parents[1] / "tests" / "data" / "drugbank_7236.smi"

M = tarvex.Molecule
P = tarvex.SmilesWriteParams
CX = tarvex.CxSmilesWriteParams
F = tarvex.CxSmilesFields

drug_path = sys.argv[1] if len(sys.argv) > 1 else DRUG_SET
scale = int(sys.argv[2]) if len(sys.argv) > 2 else 1
drugs = []
for line in open(drug_path):
    text = line.split()[0]
    try:
        atoms = M.from_smiles(text).num_atoms()
    except tarvex.SmilesError:
        continue
    if 5 <= atoms <= 40:
        drugs.append(text)
    if len(drugs) == 300:
        break

rng = random.Random(11)
molecules = {}


def add(name, text):
    try:
        molecules[name] = M.from_smiles(text)
    except Exception as error:  # a molecule that cannot be read is part of the result
        print(name, "READ", type(error).__name__, str(error)[:200])


add("water", ".".join(["O"] * (500 * scale)))
add("ions", ".".join(["[Na+].[Cl-]"] * (200 * scale) + ["[Mg+2].[Cl-].[Cl-]"] * (50 * scale)))
add("metal", ".".join(["[Cu+2].[NH3].[NH3]", "[Fe+3].[Cl-].[Cl-].[Cl-]", "O=C=O",
                       "[Pt](Cl)(Cl)(N)N"] * (40 * scale)))
mix = [rng.choice(drugs) for _ in range(150 * scale)]
add("mixture", ".".join(mix))
add("mixture_same", ".".join([drugs[3]] * (100 * scale) + [drugs[7]] * (50 * scale)))
add("stereo", ".".join(["C[C@H](N)C(=O)O", "F/C=C/F", "F/C=C\\Cl", "C[C@H]1CC[C@@H](C)CC1",
                        "C[C@@H]1C[C@H](O)C1", "C/C=C/C=C/C", "N[C@@H](C)C(=O)[O-].[NH4+]",
                        "C[N@@+](CC)(CCC)CCCC", "Cl[Pt@SP1](Cl)([NH3])[NH3]",
                        "O[C@H]1[C@H](O)[C@@H](O)[C@H](O)[C@@H](O)[C@@H]1O"] * (30 * scale)))
add("aromatic", ".".join(["c1ccccc1", "c1ccncc1", "c1cc[nH]c1", "c1ccc2ccccc2c1", "o1cccc1",
                          "Cc1ccc(cc1)S(=O)(=O)[O-]"] * (40 * scale)))
add("maps", ".".join([f"[CH3:{i + 1}][OH:{i + 1000}]" for i in range(100 * scale)] +
                    ["[NH4+:7].[Cl-:3]"] * 20))
add("isotopes", ".".join(["[2H]O[2H]", "[13CH4]", "[18OH2]", "[2H]C([2H])([2H])Cl"] * (50 * scale)))
add("dative", ".".join(["[NH3]->[Cu+2]<-[NH3]", "C[N+](C)(C)[O-]",
                        "[O-][N+](=O)c1ccccc1"] * (40 * scale)))
add("charged", ".".join(["[NH3+]CC([O-])=O", "[O-]S(=O)(=O)[O-].[Na+].[Na+]",
                         "C[N+](C)(C)C.[Br-]"] * (50 * scale)))

# Enhanced stereo on every fragment, through a CX block: AND, OR and
# absolute groups in turn.
parts, groups = [], []
for k in range(60 * scale):
    parts.append("C[C@H](O)C[C@@H](C)O")
    label = ("&", "o", "a")[k % 3]
    label = label if label == "a" else f"{label}{k + 1}"
    groups.append(f"{label}:{7 * k + 1},{7 * k + 4}")
add("enhanced", ".".join(parts) + " |" + ",".join(groups) + "|")
parts, groups = [], []
for k in range(40 * scale):
    parts.append("C[C@H](O)CC")
    groups.append(f"&{k + 1}:{5 * k + 1}")
add("enhanced_one", ".".join(parts) + " |" + ",".join(groups) + "|")
# Two like diols and an amine with groups of their own among waters: the
# canonical writer writes every form of the groups.
w = 300 * scale
add("enhanced_few", ".".join(["O"] * w + ["C[C@H](O)C[C@@H](C)O"] * 2 + ["C[C@@H](N)CC"])
    + f" |&1:{w + 1},{w + 4},&2:{w + 8},{w + 11},o3:{w + 15}|")
# Radicals, atom labels and atom properties on many fragments.
parts, radicals, props = [], [], []
for k in range(60 * scale):
    parts.append("[CH2]C.C*")
    radicals.append(str(4 * k))
    props.append(f"{4 * k + 1}.tag.v{k}")
add("cx_radicals",
    ".".join(parts) + " |^1:" + ",".join(radicals) + ",atomProp:" + ":".join(props) + "|")
add("cx_labels", ".".join(["C*", "O*", "N*"] * (30 * scale)) +
    " |$" + ";".join(["", "_AP1", "", "R1", "", "lbl"] * (15 * scale)) + "$|")
add("cx_sgroups", ".".join(["CCO"] * (40 * scale)) + " |Sg:n:" +
    ",".join(str(3 * k + 1) for k in range(10)) + "::ht|")

# Random atom orders of some of the above.
for name in ("mixture", "stereo", "ions", "aromatic"):
    if name in molecules:
        text = molecules[name].to_random_smiles(1, 5)[0]
        add(name + "_shuffled", text)

# Coordinates: a small mixture laid out in 2D and read back from a molblock.
try:
    small = M.from_smiles(".".join(drugs[:8] + ["O", "[Na+]", "[Cl-]"]))
    molecules["coords"] = M.from_mol(small.to_mol())
except Exception as error:
    print("coords READ", type(error).__name__, str(error)[:200])

write_params = {
    "canon": P(),
    "noncanon": P(canonical=False),
    "kekule": P(kekule=True),
    "kekule_noncanon": P(kekule=True, canonical=False),
    "noiso": P(isomeric_smiles=False),
    "noiso_noncanon": P(isomeric_smiles=False, canonical=False),
    "explicit": P(all_bonds_explicit=True, all_hydrogens_explicit=True),
    "nodative": P(include_dative_bonds=False),
    "nomaps": P(ignore_atom_map_numbers=True),
    "noclean": P(clean_stereo=False),
    "rooted": P(rooted_at_atom=3),
}


def digest(value):
    if isinstance(value, list):
        value = "\n".join(value)
    if len(value) > 300:
        return f"{len(value)}:{hashlib.sha256(value.encode()).hexdigest()}:{value[:120]}"
    return value


def run(name, call):
    try:
        value = call()
        print(name, digest(value))
    except Exception as error:  # a write that fails is part of the result
        print(name, "ERROR", type(error).__name__, str(error)[:300])


for mname, m in molecules.items():
    n = m.num_atoms()
    for pname, p in write_params.items():
        run(f"{mname} smiles {pname}", lambda: m.to_smiles_with_params(p))
    run(f"{mname} to_smiles", m.to_smiles)
    run(f"{mname} cx", m.to_cx_smiles)
    for pname in ("noncanon", "kekule", "noiso", "nomaps"):
        p = write_params[pname]
        run(f"{mname} cx {pname}", lambda: m.to_cx_smiles_with_params(CX(smiles=p, fields=F.ALL)))
    run(f"{mname} cx no_coords", lambda: m.to_cx_smiles_with_params(CX(fields=F.ALL_BUT_COORDS)))
    run(f"{mname} random", lambda: m.to_random_smiles(3, 17))
    run(f"{mname} random kekule", lambda: m.to_random_smiles_with_params(
        2, 99, tarvex.RandomSmilesWriteParams(kekule=True, all_bonds_explicit=True)))
    every = list(range(n))
    some = sorted(rng.sample(every, max(1, n // 3)))
    run(f"{mname} frag all", lambda: m.to_fragment_smiles(every))
    run(f"{mname} frag some", lambda: m.to_fragment_smiles(some))
    run(f"{mname} frag cx some", lambda: m.to_fragment_cx_smiles(some))
    bonds = list(range(0, m.num_bonds(), 2))
    symbols = [f"[{i % 7}*]" for i in range(n)]
    bond_symbols = ["-" if i % 2 else "~" for i in range(m.num_bonds())]
    run(f"{mname} frag params", lambda: m.to_fragment_smiles_with_params(
        tarvex.FragmentSmilesWriteParams(some, smiles=P(canonical=False), bonds=bonds)))
    run(f"{mname} frag symbols", lambda: m.to_fragment_smiles_with_params(
        tarvex.FragmentSmilesWriteParams(every, atom_symbols=symbols, bond_symbols=bond_symbols)))
    run(f"{mname} frag kekule", lambda: m.to_fragment_smiles_with_params(
        tarvex.FragmentSmilesWriteParams(some, smiles=P(kekule=True))))
    run(f"{mname} frag cx params", lambda: m.to_fragment_cx_smiles_with_params(
        tarvex.FragmentCxSmilesWriteParams(every, cx=CX(smiles=P(canonical=False), fields=F.ALL))))
    run(f"{mname} smarts", m.to_smarts)
    run(f"{mname} smarts params", lambda: m.to_smarts_with_params(
        tarvex.SmartsWriteParams(isomeric_smiles=False, include_atom_maps=False, rooted_at_atom=2)))
    run(f"{mname} cxsmarts", m.to_cx_smarts)
