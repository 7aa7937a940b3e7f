// Scoring tautomers: how favoured one tautomer of a molecule is.
//
// A score has three parts and their sum:
//   - `ring`: 250 for every ring (symmetrized SSSR) whose bonds are all
//     aromatic carbon-carbon bonds, 100 for every other fully aromatic ring;
//   - `substructure`: for every score term, its matches (unique, at most
//     1000) times its score;
//   - `hetero_hydrogen`: minus the hydrogens on P, S, Se and Te.
// The twelve built-in terms (quinones, oximes, C=O, N=O, P=O, C=hetero,
// amide-like C(=X)X, aromatic C=N outside rings, methyl groups, guanidines,
// aci-nitro) come from data/tautomer_score_terms.tsv and are read once per
// process. A term whose SMARTS does not parse, or whose query has no atoms,
// scores nothing.
//
// `BuiltinTermScorer` is the fast form of the built-in terms for the
// tautomers of one molecule: it leaves out every term whose elements or
// skeleton (its atoms by element alone, every bond as "any") the molecule
// lacks, both the same for every tautomer, and counts six terms by direct
// bond and atom tests; it gives the same scores as the terms' searches.
//
// The term searches run under the keyboard-interrupt scope of substructure
// search: Ctrl-C stops a search with the matches found so far.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/elements/valence.hpp"
#include "core/rings/ring_info.hpp"
#include "model/topology.hpp"
#include "search/compiled_query.hpp"
#include "tautomers/tautomer_errors.hpp"

namespace tarvex::tautomers {

struct TautomerScore {
  std::int32_t ring = 0;
  std::int32_t substructure = 0;
  std::int32_t hetero_hydrogen = 0;
  std::int32_t total = 0;
  friend bool operator==(const TautomerScore&, const TautomerScore&) = default;
};

struct TautomerScoreTerm {
  std::string name;
  std::string smarts;
  std::int32_t score = 0;
  // Built-in terms only: the atomic numbers the term needs and its pattern
  // with every bond as "any".
  std::vector<std::uint8_t> required_elements;
  std::string prefilter_smarts;
  // Null when the SMARTS does not parse.
  std::shared_ptr<const search::CompiledQuery> query;
  std::shared_ptr<const search::CompiledQuery> prefilter;

  // A term of the caller's: the SMARTS parsed and compiled once.
  static TautomerScoreTerm make(std::string name, std::string smarts, std::int32_t score);
};

// Without terms the built-in ones apply.
struct TautomerScoreParams {
  std::optional<std::vector<TautomerScoreTerm>> terms;
};

// The built-in terms, read once and shared.
const std::vector<TautomerScoreTerm>& default_tautomer_score_terms();

// What is scored. `ring_info` is found (symmetrized SSSR) and stored when it
// does not hold those rings; `valences` may be null, when every P, S, Se and
// Te atom must take no implicit hydrogens.
struct TautomerScoreInput {
  const model::TopologyBlock* topology = nullptr;
  const core::ValenceRows* valences = nullptr;
  core::RingInfo* ring_info = nullptr;
};

std::expected<TautomerScore, TautomerRunError> molecule_tautomer_score(
    const TautomerScoreInput& input, std::span<const TautomerScoreTerm> terms);

// The ring part; the rings must be symmetrized SSSR rings.
std::expected<std::int32_t, TautomerRunError> tautomer_ring_score(
    const model::TopologyBlock& topology, const core::RingInfo& ring_info);

// The built-in terms for the tautomers of one source molecule.
class BuiltinTermScorer {
 public:
  // Keeps the terms the source can hold; the search of a skeleton can fail.
  static std::expected<BuiltinTermScorer, TautomerRunError> for_source(
      const model::TopologyBlock& topology, const core::ValenceRows& valences,
      const core::RingInfo& ring_info);

  // The score of one tautomer of that source, with its rings made
  // symmetrized SSSR when they are not.
  std::expected<TautomerScore, TautomerRunError> score(const model::TopologyBlock& topology,
                                                       const core::ValenceRows& valences,
                                                       core::RingInfo& ring_info) const;

 private:
  std::vector<std::size_t> kept_;
};

}  // namespace tarvex::tautomers
