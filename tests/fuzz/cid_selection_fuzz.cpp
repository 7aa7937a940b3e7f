// CID selection text as BioSelection.from_cid reads it: models, chains,
// residue ranges and names, atom names, elements, alternate locations,
// entity types and occupancy or B-factor tests. A selection read must write
// CID text that reads again, and select, copy and retain the atoms of a
// small structure alike.
#include "bio/bio.hpp"
#include "fuzz_support.hpp"

namespace tarvex::fuzz::cid_selection_target {

using namespace tarvex;

// Two models; two chains with a peptide, an insertion code, alternate
// locations and a deuterium; a ligand and a water.
constexpr std::string_view kStructure =
    "MODEL        1\n"
    "ATOM      1  N   ALA A  10       0.000   0.000   0.000  1.00 10.00           N\n"
    "ATOM      2  CA  ALA A  10       1.458   0.000   0.000  1.00 12.00           C\n"
    "ATOM      3  C  AALA A  10       2.009   1.420   0.000  0.60 15.00           C\n"
    "ATOM      4  C  BALA A  10       2.009   1.420   0.100  0.40 35.00           C\n"
    "ATOM      5  N   GLY A  10A      3.332   1.536   0.000  1.00 20.00           N\n"
    "ATOM      6  D   GLY A  10A      3.800   0.700   0.000  1.00 20.00           D\n"
    "ATOM      7  CA  GLY B  -3       4.000   2.800   0.000  0.50 40.00           C\n"
    "HETATM    8 ZN    ZN B 101       6.000   2.000   3.000  1.00 30.00          ZN\n"
    "HETATM    9  O   HOH B 201       7.000   2.000   3.000  1.00 50.00           O\n"
    "ENDMDL\n"
    "MODEL        2\n"
    "ATOM      1  N   ALA A  10       0.100   0.000   0.000  1.00 10.00           N\n"
    "ATOM      2  CA  ALA A  10       1.558   0.000   0.000  1.00 12.00           C\n"
    "ENDMDL\n";

const bio::BioStructure& structure() {
  static const bio::BioStructure read = [] {
    auto made = bio::read_pdb(kStructure, "<fuzz>");
    if (!made) invariant_failed("the structure reads", made.error().message());
    return std::move(*made);
  }();
  return read;
}

TARVEX_FUZZ_TARGET(cid_selection) {
  auto selection = bio::from_cid(fuzz::input_text(data, size));
  if (!selection) {
    fuzz::check_refusal(selection.error());
    return 0;
  }
  // The canonical text need not give the same selection back (a residue
  // "5*" of any insertion code is written "5", which reads as the residue
  // without one), but it must read.
  const std::string text = bio::to_cid(*selection);
  fuzz::require_ok(bio::from_cid(text), "written CID text reads again");

  auto ids = bio::selected_atom_ids(structure(), *selection);
  if (!ids) {
    fuzz::check_refusal(ids.error());
    return 0;
  }
  auto copy = bio::with_selection(structure(), *selection);
  if (!copy) {
    fuzz::check_refusal(copy.error());
    return 0;
  }
  fuzz::require(copy->num_atoms() == ids->size(), "a selection copy keeps the atoms selected", text);
  bio::BioStructure retained = structure();
  fuzz::require_ok(bio::retain_selection(retained, *selection), "a selection copied is retained");
  fuzz::require(retained.num_atoms() == ids->size(), "a retained selection keeps the atoms selected",
                text);
  return 0;
}

}  // namespace tarvex::fuzz::cid_selection_target
