// XYZ reading as Molecule.from_xyz_block does it: the atom count, the comment
// line, then one element and three coordinates per atom, kept as a 3D
// conformer without bonds. A molecule read must write back to XYZ, and that
// must read again; named after its comment line, it must write that name
// as the comment line that reads back, unless the name cannot be written
// as one line that reading gives back (`UnwritableText`: one that ends in
// a carriage return, read from a line that ends in several) or is not
// UTF-8.
#include "base/utf8.hpp"
#include "core/values/property_string.hpp"
#include "fuzz_support.hpp"
#include "ops/molfile_op.hpp"

namespace tarvex::fuzz::xyz_target {

using namespace tarvex;

namespace {

std::string comment_of(const ops::Molecule& molecule) {
  const model::PropertyValue* comment = molecule.properties().props.get("_FileComments");
  return comment != nullptr ? core::format_property_value(*comment) : std::string();
}

}  // namespace

TARVEX_FUZZ_TARGET(xyz) {
  auto molecule = ops::molecule_from_xyz_text(fuzz::input_text(data, size));
  if (!molecule) {
    fuzz::check_refusal(molecule.error());
    return 0;
  }
  auto text = ops::molecule_to_xyz(*molecule, molfile::XyzWriteParams{});
  fuzz::require_ok(text, "a molecule read from XYZ writes XYZ");
  // A molecule without atoms has no conformer, and such a molecule writes no text.
  if (text->empty() && molecule->topology().atoms.empty()) return 0;
  // Open fault (tests/data/fuzz/xyz): a coordinate too large for a double
  // reads as infinity, which is written as "inf" and refused when read.
  auto again = ops::molecule_from_xyz_text(*text);
  if (!fuzz::require_ok_unless(again, {"'inf' to double", "'-inf' to double"},
                               "written XYZ reads again")) {
    return 0;
  }
  fuzz::require(again->topology().atoms.size() == molecule->topology().atoms.size(),
                "XYZ read back keeps the atom count");

  const std::string comment = comment_of(*molecule);
  model::MoleculeProperties properties = molecule->properties();
  properties.name = model::PropertyText(comment);
  const ops::Molecule named =
      ops::molecule_from_parts(molecule->topology(), molecule->coordinates(), properties);
  auto named_text = ops::molecule_to_xyz(named, molfile::XyzWriteParams{});
  if (!named_text) {
    // The entry also refuses a text beyond UTF-8, which the reader takes.
    const std::string message = named_text.error().message();
    const bool unwritable = comment.find('\n') != std::string::npos || comment.ends_with('\r');
    const bool refused = message.starts_with("XYZ write: XYZ comment line cannot be written: ");
    fuzz::require((unwritable && refused) ||
                      (!is_utf8(comment) && message.starts_with("XYZ output is not UTF-8")),
                  "only a comment line that cannot be written is refused", message);
    return 0;
  }
  auto named_again = ops::molecule_from_xyz_text(*named_text);
  if (!fuzz::require_ok_unless(named_again, {"'inf' to double", "'-inf' to double"},
                               "written XYZ with a comment line reads again")) {
    return 0;
  }
  fuzz::require(comment_of(*named_again) == comment, "XYZ read back keeps its comment line",
                *named_text);
  return 0;
}

}  // namespace tarvex::fuzz::xyz_target
