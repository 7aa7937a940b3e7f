"""A reaction over lists of reactants: amide coupling of carboxylic acids with
amines, written as SMIRKS, run on every pair, products unique by SMILES."""

import itertools
import pathlib

import tarvex

# The example data, from the top folder of a tarvex checkout.
DATA = pathlib.Path("examples/data")

# Mapped atoms (:1, :2, :3) carry over to the product; the acid's OH is not
# mapped, so it is dropped. The amine must not already be an amide.
coupling = tarvex.parse_smirks("[C:1](=[O:2])[OX2H1].[NX3;H2,H1;!$(NC=O):3]>>[C:1](=[O:2])[N:3]")
check = coupling.validate()
print(f"{coupling.num_reactant_templates()} reactant templates, "
      f"valid: {check.is_valid}, warnings: {check.num_warnings}")

acid_pattern = coupling.reactant_template(0)
acids = [tarvex.Molecule.from_smiles(line.split()[0])
         for line in (DATA / "drugs.smi").read_text().splitlines()]
acids = [molecule for molecule in acids if molecule.has_substruct_match(acid_pattern)][:4]
amines = [tarvex.Molecule.from_smiles(smiles) for smiles in ["NCc1ccccc1", "C1CCNCC1", "CC(=O)N"]]

# run() takes one molecule per reactant template, in template order, and gives
# one product set per way the templates match (an acid with two acid groups
# gives two).
products: set[str] = set()
for acid, amine in itertools.product(acids, amines):
    for product_set in coupling.run([acid, amine]):
        products.update(product.to_smiles() for product in product_set)

print(f"{len(acids)} acids x {len(amines)} amines: {len(products)} distinct amides")
for smiles in sorted(products)[:3]:
    print(f"  {smiles}")
