"""The maximum common substructure of a series: three profens, then a looser
search that only asks for most of the series."""

import tarvex

series = [tarvex.Molecule.from_smiles(smiles) for smiles in [
    "CC(C)Cc1ccc(cc1)C(C)C(=O)O",          # ibuprofen
    "COc1ccc2cc(ccc2c1)C(C)C(=O)O",        # naproxen
    "CC(C(=O)O)c1ccc(c(c1)F)c1ccccc1",     # flurbiprofen
]]

# The largest connected substructure all of them hold, as SMARTS and as a
# query graph that matches each input; timeout (seconds) bounds the search.
common = tarvex.maximum_common_substructure(series, timeout=10)
print(f"MCS: {common.atom_count} atoms, {common.bond_count} bonds, completed: {common.completed}")
print(f"  {common.smarts}")
print(f"  matches every input: {all(molecule.has_substruct_match(common.query) for molecule in series)}")

# A fourth molecule without the acid shrinks what all of them hold;
# threshold=0.75 asks instead for what at least three of the four hold.
series.append(tarvex.Molecule.from_smiles("CC(C)Cc1ccc(cc1)C(C)CO"))
strict = tarvex.maximum_common_substructure(series, timeout=10)
loose = tarvex.maximum_common_substructure(series, threshold=0.75, timeout=10)
print(f"in all four: {strict.atom_count} atoms; in three of four: {loose.atom_count} atoms")
