"""Pictures of molecules: SVG and PNG of one molecule, a substructure
coloured through the SVG's classes, and the pictures of a whole SD file."""

import pathlib

import tarvex

# The example data, from the top folder of a tarvex checkout.
DATA = pathlib.Path("examples/data")

# One molecule as an SVG document and as PNG bytes, or straight to files; the
# drawing lays out 2D coordinates when the molecule has none.
aspirin = tarvex.Molecule.from_smiles("CC(=O)Oc1ccccc1C(=O)O")
svg = aspirin.to_svg(300, 200)
png = aspirin.to_png(300, 200)
aspirin.write_svg("aspirin.svg", 300, 200)
aspirin.write_png("aspirin.png", 300, 200)
print(f"SVG of {len(svg)} characters, PNG of {len(png)} bytes; wrote aspirin.svg and aspirin.png")

# The drawing takes no highlight option, but every bond line of the SVG
# carries the classes bond-N, atom-I and atom-J: a style sheet colours the
# bonds of a match (in the SVG only; the PNG is drawn without it).
ester = aspirin.substruct_matches(tarvex.parse_smarts("C(=O)Oc"))[0]
atoms = set(ester.atom_mapping())
bonds = [bond.id() for bond in aspirin.bonds() if {bond.begin(), bond.end()} <= atoms]
style = "".join(f"path.bond-{bond} {{stroke:#1E90FF !important;stroke-width:4px !important}}"
                for bond in bonds)
highlighted = svg.replace("<!-- END OF HEADER -->", f"<!-- END OF HEADER -->\n<style>{style}</style>", 1)
pathlib.Path("aspirin_ester.svg").write_text(highlighted)
print(f"ester bonds {bonds} coloured in aspirin_ester.svg")

# The pictures of a batch, one file per valid record, drawn on the worker
# pool; the report counts what was written and what failed.
batch = tarvex.MoleculeBatch.read_sdf(str(DATA / "drugs.sdf"), errors="keep")
report = batch.write_images("pictures", format="png", width=250, height=200, n_jobs=2)
print(f"pictures/: {report.success()} PNG files written, {report.failed()} record(s) failed")
