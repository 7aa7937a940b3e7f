// Enumerating the tautomers of one molecule.
//
// `expand_tautomer_candidates` applies every transform of the settings'
// catalogue to every tautomer known so far, breadth first by key, and keeps
// each distinct result under its key (its canonical isomeric SMILES,
// smiles/smiles_keys.hpp), until nothing new appears or the run stops:
//   - `MaxTransformsReached` when the number of transforms that matched
//     reaches `max_transforms` (counted before the check, so 1 stops before
//     the first application);
//   - `MaxTautomersReached` when the run holds `max_tautomers` tautomers and
//     another match is to be applied;
//   - `Canceled` when the progress callback answers false.
// The run holds the keyboard-interrupt scope (base/interrupt.hpp) and polls
// the flag before every transform it matches and every match it applies: a
// Ctrl-C ends it within one of those steps with the tautomers found so far
// and `interrupted` set (the status is left as it was; keys are not brought
// into line with the atoms touched last).
// Each tautomer is kekulized once, on its first expansion, and transforms are
// matched on that Kekule form, which is dropped once the expansion is over.
// Atoms carrying the "_protected" property are never touched. An edit equal
// to one finished before under the same modified sets is not finished again,
// and a finished tautomer equal to one keyed before, but for how each atom's
// hydrogens are split between its own and implicit ones, takes over that
// key: both give what the full work would. The states remembered for this
// are held as a byte or so per atom and bond, and no more of them than a
// fixed number per tautomer kept, so a run's memory follows the tautomers it
// keeps, not the matches it tries. After every pass the stereo of the tautomers found before
// the run touched more atoms is brought into line again and their keys are
// written anew (two that become equal keep the first). The result lists the
// tautomers in key order (byte order), with the atoms and bonds the run
// touched; a molecule no transform matches gives itself alone.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tautomers/engine.hpp"
#include "tautomers/params.hpp"
#include "tautomers/tautomer_errors.hpp"

namespace tarvex::tautomers {

// A running enumeration as the callback sees it; valid only during the call.
// The candidates are shared with the run, which copies a shared candidate
// before it changes one, so a holder may keep them past the call; whoever
// holds one must do the same before writing to it. Every candidate of a run,
// the source included, carries its symmetrized SSSR rings.
struct TautomerProgress {
  struct Entry {
    std::string_view key;
    std::shared_ptr<TautomerCandidate> candidate;
  };
  std::vector<Entry> entries;  // in key order
  std::uint32_t transforms_attempted = 0;
  const ModifiedSets* modified = nullptr;
  // The input molecule as the run sees it, and its coordinates (which the
  // source's own candidate does not carry; may be null).
  std::shared_ptr<TautomerCandidate> source;
  const model::CoordinateBlock* source_coordinates = nullptr;
};

// Called before every application of a match: true goes on, false cancels
// the run, an error ends it with that error.
class TautomerEnumerationCallback {
 public:
  virtual ~TautomerEnumerationCallback() = default;
  virtual std::expected<bool, TautomerRunError> progress(const TautomerProgress& progress) = 0;
};

struct TautomerEnumerationResult {
  // Key order; each candidate owned by the result.
  std::vector<std::pair<std::string, TautomerCandidate>> entries;
  ModifiedSets modified;
  TautomerEnumerationStatus status = TautomerEnumerationStatus::Completed;
  std::uint32_t transforms_attempted = 0;
  // A keyboard interrupt cut the run short.
  bool interrupted = false;
};

std::expected<TautomerEnumerationResult, TautomerRunError> expand_tautomer_candidates(
    const TautomerSourceView& source, const TautomerParams& params);

// The key of a candidate.
std::expected<std::string, TautomerRunError> tautomer_key(const TautomerCandidate& candidate);

}  // namespace tarvex::tautomers
