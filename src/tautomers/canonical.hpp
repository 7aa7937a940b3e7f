// The canonical tautomer: one tautomer chosen from an enumeration, the same
// whichever tautomer or atom order the enumeration started from.
//
// A single tautomer is taken as it is. Otherwise each, in key order, gets a
// score: the caller's `TautomerScorer` when the settings carry one, else the
// total of its tautomer score with the settings' terms, else with the
// built-in terms (their fast form, `BuiltinTermScorer`, filtered against the
// source). The best has the highest score, then the most stereo elements
// (atoms with a chiral tag, bonds with a configuration above "either"), then
// the smallest key in byte order. A scorer's or the scoring's error ends the
// choice; a choice that no tautomer wins (every score the lowest 32-bit value
// and no stereo) is `NoCanonicalTautomer`. The scoring holds the
// keyboard-interrupt scope and polls the flag before each tautomer: a Ctrl-C
// ends the choice with `Interrupted`.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <utility>
#include <vector>

#include "model/coordinates.hpp"
#include "tautomers/enumeration.hpp"
#include "tautomers/params.hpp"

namespace tarvex::tautomers {

// A tautomer as a scorer sees it. Coordinates are the candidate's, or the
// source molecule's when the candidate has none; valence rows may be null.
struct TautomerMoleculeView {
  const model::TopologyBlock* topology = nullptr;
  const model::CoordinateBlock* coordinates = nullptr;
  const model::MoleculeProperties* properties = nullptr;
  const core::RingInfo* ring_info = nullptr;
  const core::ValenceRows* valences = nullptr;
};

TautomerMoleculeView tautomer_view(const TautomerCandidate& candidate,
                                   const model::CoordinateBlock* source_coordinates);

// Gives a tautomer its score in place of the built-in total.
class TautomerScorer {
 public:
  virtual ~TautomerScorer() = default;
  virtual std::expected<std::int32_t, TautomerRunError> score(const TautomerMoleculeView& view) = 0;
};

// Atoms whose chiral tag is set plus bonds whose stereo is above STEREOANY.
std::uint64_t tautomer_stereo_count(const model::TopologyBlock& topology);

// The index of the canonical entry. `source`, when given, is the molecule
// the entries were enumerated from: its elements and skeleton filter the
// built-in terms (without it every term is searched). Its coordinates serve
// views of candidates without their own. Rings of the entries may be found
// and stored while scoring.
std::expected<std::size_t, TautomerRunError> select_canonical_tautomer(
    std::vector<std::pair<std::string, TautomerCandidate>>& entries, const TautomerParams& params,
    const TautomerCandidate* source, const model::CoordinateBlock* source_coordinates);

}  // namespace tarvex::tautomers
