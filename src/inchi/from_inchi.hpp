// InChI text to molecule.
//
// The InChI library parses the text into atom and 0D stereo records (under
// its lock; the records are copied and the library's output released at
// once). The records become an adapter view:
//
//   atoms: element, isotope, charge, hydrogen count, radicals
//   bonds: each once, from the first atom that lists it, with wedge codes
//   isotopic hydrogens: explicit H, D and T atoms after all others
//   valences, then (with stereo records) CIP ranks and the 0D stereo
//   the clean-up of charge-separated and over-bonded groups
//   sanitization, or hydrogen removal (which sanitizes), when asked
//   stereo perception
//
// and the perceived topology becomes the molecule, with its valence cache
// and ring information.
#pragma once

#include <expected>
#include <string_view>

#include "inchi/inchi_error.hpp"
#include "ops/molecule.hpp"

namespace tarvex::inchi {

struct InchiReadOptions {
  bool sanitize = true;
  // Only with `sanitize`.
  bool remove_hs = true;
};

std::expected<ops::Molecule, InchiError> molecule_from_inchi(std::string_view text,
                                                             const InchiReadOptions& options);

}  // namespace tarvex::inchi
