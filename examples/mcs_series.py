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
# The query is None when the molecules share nothing (the SMARTS is then empty).
query = common.query
if query is not None:
    print(f"  matches every input: {all(molecule.has_substruct_match(query) for molecule in series)}")

# The ring rules (ring_matches_ring_only, complete_rings_only) belong to the
# atom and to the bond comparison alike, so they are no keywords of the call:
# set them on the comparison's parameters and pass those.
rings = tarvex.McsBondCompareParameters(ring_matches_ring_only=True, complete_rings_only=True)
whole_rings = tarvex.maximum_common_substructure(series, bond_compare_parameters=rings, timeout=10)
print(f"whole rings only: {whole_rings.atom_count} atoms")

# A fourth molecule without the acid shrinks what all of them hold;
# threshold=0.75 asks instead for what at least three of the four hold.
series.append(tarvex.Molecule.from_smiles("CC(C)Cc1ccc(cc1)C(C)CO"))
strict = tarvex.maximum_common_substructure(series, timeout=10)
loose = tarvex.maximum_common_substructure(series, threshold=0.75, timeout=10)
print(f"in all four: {strict.atom_count} atoms; in three of four: {loose.atom_count} atoms")
