// Applying one tautomer transform match to one candidate.
//
// A candidate is one tautomer: its topology, molecule properties, valence
// rows (explicit valence and implicit hydrogens per atom; a negative implicit
// count means "not known"), ring information and optional coordinates.
//
// Matching runs the transform's compiled query on the candidate (its own
// valence rows and ring information, computed when missing) and keeps each
// atom map that touches no protected atom, with the candidate bond of every
// query bond. Applying a match, on a copy:
//   1. checks the match against the query and the edit lists;
//   2. moves one hydrogen from the first matched atom (the donor) to the
//      last (the acceptor), both marked as taking no implicit hydrogens;
//   3. gives each matched bond its edit, or swaps single and double;
//   4. adds the charge edits to the matched atoms;
//   5. resets the molecule properties and coordinates of the copy, and
//      re-perceives it (valences, Kekule form, rings, aromaticity, conjugation,
//      hybridization, hydrogens). A result without a Kekule form is dropped;
//   6. brings its stereo into line with the run's source (below).
// The donor, the acceptor and the matched bonds join the run's modified sets.
//
// Stereo of a new tautomer, over every atom and bond touched so far in the
// run: tracked isotopic hydrogens go when `remove_isotopic_hydrogens` is set
// or the atom has no hydrogen left; chiral tags (and "_CIPCode") go on sp2
// atoms and, with `remove_sp3_stereo`, on every touched atom, else they come
// back from the source; a double bond keeps the source's configuration only
// with `remove_bond_stereo` off and a double bond in the source, else it is
// marked "either" (STEREOANY) unless a ring holds it in place. With
// `reassign_stereo` the legacy stereo perception then runs on the result.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "core/elements/valence.hpp"
#include "core/rings/ring_info.hpp"
#include "model/coordinates.hpp"
#include "model/molecule_properties.hpp"
#include "model/topology.hpp"
#include "search/match_params.hpp"
#include "search/match_target.hpp"
#include "tautomers/catalogue.hpp"
#include "tautomers/params.hpp"
#include "tautomers/tautomer_errors.hpp"

namespace tarvex::tautomers {

struct TautomerCandidate {
  core::RingInfo ring_info;
  model::TopologyBlock topology;
  model::MoleculeProperties properties;
  core::ValenceRows valences;
  // Absent for the first candidate of a run; empty for applied transforms.
  std::optional<model::CoordinateBlock> coordinates;
};

// What a candidate is built from; valence rows and rings may be absent.
struct TautomerSourceView {
  const model::TopologyBlock* topology = nullptr;
  const model::MoleculeProperties* properties = nullptr;
  const core::ValenceRows* valences = nullptr;
  const core::RingInfo* ring_info = nullptr;
  // Handed to the progress callback only; a run's tautomers carry none.
  const model::CoordinateBlock* coordinates = nullptr;
};

// The atoms and bonds transforms have touched during one run.
struct ModifiedSets {
  std::set<std::uint64_t> atoms;
  std::set<std::uint64_t> bonds;
};

// One usable match: a candidate atom per query atom, a candidate bond per
// query bond.
struct TransformMatch {
  std::vector<std::uint64_t> atoms;
  std::vector<std::uint64_t> bonds;
};

// The supplied rows when they fit the topology (one entry per atom, no
// negative explicit valence, a known implicit count wherever implicit
// hydrogens are allowed); else the lenient valence assignment.
std::expected<core::ValenceRows, TautomerRunError> tautomer_valence_rows(
    const model::TopologyBlock& topology, const core::ValenceRows* supplied);

// The first candidate of a run: copies of topology and properties, valence
// rows as above, the supplied rings when they are symmetrized SSSR rings,
// else a fresh search; no coordinates.
std::expected<TautomerCandidate, TautomerRunError> tautomer_candidate_from_source(
    const TautomerSourceView& source);

// The raw atom maps of the transform on the candidate (all of them, unique).
std::expected<std::vector<search::AtomMap>, TautomerRunError> find_transform_matches(
    const TautomerCandidate& candidate, const TautomerTransform& transform);

// The same for every transform of a catalogue on one candidate: the target
// (valence rows, rings, search summary) is prepared once. The candidate must
// outlive the matcher and stay unchanged.
class TransformMatcher {
 public:
  static std::expected<TransformMatcher, TautomerRunError> prepare(
      const TautomerCandidate& candidate);
  std::expected<std::vector<search::AtomMap>, TautomerRunError> matches(
      const TautomerTransform& transform) const;

 private:
  TransformMatcher() = default;
  const TautomerCandidate* candidate_ = nullptr;
  // Held only when the candidate's own are unusable.
  std::unique_ptr<core::ValenceRows> valences_;
  std::unique_ptr<core::RingInfo> rings_;
  std::unique_ptr<search::PreparedTarget> prepared_;
};

// The maps that touch no protected atom, with their bonds, in matcher order.
std::expected<std::vector<TransformMatch>, TautomerRunError> usable_transform_matches(
    const std::vector<search::AtomMap>& maps, const std::vector<bool>& protected_atoms,
    const TautomerTransform& transform, const model::TopologyBlock& topology);

// The candidate after the match (steps 1 to 6 above), or nothing when it has
// no Kekule form. `kekule` is the kekulized candidate the match was found on,
// `source` the first candidate of the run, whose stereo the result follows.
std::expected<std::optional<TautomerCandidate>, TautomerRunError> apply_transform_match(
    const TautomerCandidate& kekule, const TransformMatch& match,
    const TautomerTransform& transform, ModifiedSets& modified, const TautomerCandidate& source,
    const TautomerParams& params);

// Steps 1 to 4 alone: the edited copy of `kekule`, not yet re-perceived. Its
// properties are empty and its coordinates absent; its rings are `kekule`'s.
std::expected<TautomerCandidate, TautomerRunError> edit_transform_match(
    const TautomerCandidate& kekule, const TransformMatch& match,
    const TautomerTransform& transform, ModifiedSets& modified);

// Steps 5 and 6 on an edited copy: the same result for the same edited
// topology, modified sets, source and settings.
std::expected<std::optional<TautomerCandidate>, TautomerRunError> finish_transform_match(
    TautomerCandidate edited, const ModifiedSets& modified, const TautomerCandidate& source,
    const TautomerParams& params);

// Brings the stereo of `candidate` into line with `source` over the modified
// atoms and bonds (rules above); true when a chiral tag or a bond's stereo
// changed.
std::expected<bool, TautomerRunError> update_tautomer_stereo(const TautomerCandidate& source,
                                                             TautomerCandidate& candidate,
                                                             const ModifiedSets& modified,
                                                             const TautomerParams& params);

// Runs the legacy stereo perception (clean-up on) on the candidate, taking
// over the valence rows and rings it reports, and records "_StereochemDone".
// The topology is handed to the perception, so after a failure the candidate
// is left without it and is to be dropped.
std::expected<void, TautomerRunError> reassign_tautomer_stereo(TautomerCandidate& candidate);

// A double bond that a ring holds in place: in a ring, or between two ring
// atoms. False for any other bond.
bool double_bond_ring_constrained(const TautomerCandidate& candidate, std::uint64_t bond);

// Atoms whose property store holds "_protected", whatever its value.
std::vector<bool> protected_atoms(const model::TopologyBlock& topology);

}  // namespace tarvex::tautomers
