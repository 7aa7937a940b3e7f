// Tautomers of molecule values.
//
// `enumerate_tautomers` lists the tautomers of a molecule (tautomers/
// enumeration.hpp) as new molecules in key order: the first candidate, the
// source's own form, keeps the source's coordinates; a tautomer a transform
// produced has none. `canonical_tautomer` chooses one (tautomers/
// canonical.hpp) and returns it as a new molecule that keeps the source's
// coordinates and properties; ring information and valences are left to be
// found afresh. `canonical_tautomer_from_molecules` ranks the molecules the
// caller holds as they are, by the same ranking, and gives the canonical
// tautomer of the best (a single molecule comes back as it is).
// With `candidate_preselected` set, `canonical_tautomer` takes the source
// itself as the chosen tautomer. `tautomer_score` scores one
// molecule as it is. Each reads the molecule's cached ring information and
// valences when its derived cache holds them; the source is never changed.
// A tautomer failure is the operation error `Tautomer` wrapping the
// `TautomerRunError`; a canonical choice that a keyboard interrupt stopped
// fails with its `Interrupted` kind.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "ops/molecule.hpp"
#include "ops/operation_error.hpp"
#include "tautomers/tautomers.hpp"

namespace tarvex::ops {

struct TautomerEnumeration {
  std::vector<std::pair<std::string, Molecule>> entries;  // key order
  tautomers::TautomerEnumerationStatus status = tautomers::TautomerEnumerationStatus::Completed;
  tautomers::ModifiedSets modified;
  std::uint32_t transforms_attempted = 0;
  // A keyboard interrupt cut the run short: the entries are those found by then.
  bool interrupted = false;
};

std::expected<TautomerEnumeration, OperationError> enumerate_tautomers(
    const Molecule& source, const tautomers::TautomerParams& params);

std::expected<Molecule, OperationError> canonical_tautomer(const Molecule& source,
                                                           const tautomers::TautomerParams& params);

// The canonical tautomer among the entries of a finished enumeration, which
// are not changed: one entry is taken without scoring; otherwise each is
// scored and ranked as `canonical_tautomer` ranks its candidates (score, then
// stereo, then the stored key in byte order). The chosen entry is finalised
// as it is, with `candidate_preselected` set, never enumerated again. No
// entries, or none that wins: `NoCanonicalTautomer`.
std::expected<Molecule, OperationError> enumeration_canonical_tautomer(
    std::span<const std::pair<std::string, Molecule>> entries,
    const tautomers::TautomerParams& params);

// No molecules: `NoCanonicalTautomer`.
std::expected<Molecule, OperationError> canonical_tautomer_from_molecules(
    std::span<const Molecule* const> molecules, const tautomers::TautomerParams& params);

// With the built-in terms when `terms` is null.
std::expected<tautomers::TautomerScore, OperationError> tautomer_score(
    const Molecule& molecule, const std::vector<tautomers::TautomerScoreTerm>* terms);

}  // namespace tarvex::ops
