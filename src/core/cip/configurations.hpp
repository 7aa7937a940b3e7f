// The stereo elements of a molecule as the CIP labeller sees them, and the
// labellers that turn a ranked digraph into a descriptor.
//
// A configuration is a tetrahedral centre (chiral tag clockwise or
// counter-clockwise), a double bond with E/Z or cis/trans stereo, or an
// atropisomeric single bond; it holds its own digraph rooted at its first
// focus atom, its carriers (the neighbours whose arrangement the stored
// stereo describes) and, once labelled, its descriptor. A centre with three
// neighbours carries itself as its fourth carrier (the implicit hydrogen or
// lone pair). Double bonds without stereo atoms take the neighbour of
// highest "_CIPRank" on each side.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/cip/sequence_rules.hpp"

namespace tarvex::core::cip {

enum class ConfigurationKind : std::uint8_t { Tetrahedral, Sp2Bond, AtropisomerBond };

struct StoredLabel {
  std::uint8_t code = kNone;
  std::vector<std::uint32_t> neighbour_order;
  std::uint32_t index = 0;
  model::BondStereo stereo = model::BondStereo::None;
  std::uint32_t reference_atoms[2] = {0, 0};
};

struct Configuration {
  ConfigurationKind kind = ConfigurationKind::Tetrahedral;
  // Held behind a pointer so that configurations move without moving nodes.
  std::unique_ptr<Digraph> digraph;
  std::vector<std::uint32_t> foci;
  std::vector<std::optional<std::uint32_t>> carriers;
  bool selected = true;
  model::BondStereo stereo = model::BondStereo::None;
  std::uint32_t bond = 0;
  std::vector<std::uint32_t> neighbour_order;
  std::optional<StoredLabel> label;
};

CipExpected<Configuration> new_configuration(CipContext& context, std::vector<std::uint32_t> foci,
                                             bool atropisomer);

// Whether `candidate` can stand for `end`'s side of the double bond end=other.
bool is_stereo_neighbor(const model::TopologyBlock& topology, std::uint32_t end,
                        std::uint32_t other, std::uint32_t candidate);

// The neighbour of `atom` other than `excluded` with the highest "_CIPRank";
// none when a neighbour has no rank or the best rank repeats. Each repeat
// writes a warning line to standard error and is counted in `warnings`.
CipExpected<std::optional<std::uint32_t>> find_highest_cip_neighbor(
    const model::TopologyBlock& topology, std::uint32_t atom, std::uint32_t excluded,
    std::vector<std::uint32_t>& warnings);

// Every tetrahedral centre (by atom index), then every stereo double bond and
// atropisomeric bond (by bond index), selected or not.
CipExpected<std::vector<Configuration>> build_configurations(CipContext& context,
                                                             std::span<const std::uint8_t> atoms,
                                                             std::span<const std::uint8_t> bonds);

CipResult store_descriptor(Configuration& configuration, std::uint8_t code);

// 0 when `y` is no permutation of `x`, 1 odd, 2 even.
template <class T>
CipExpected<int> permutation_parity(std::span<const T> x, std::span<const T> y);

// Whether a centre whose four neighbours tie under the full rules may be
// ranked by a reference atom (rule 6) in this labelling, or must first wait
// for the auxiliary descriptors that rules 3 to 5 read.
enum class ReferenceAtomUse : std::uint8_t { Allowed, Deferred };

CipExpected<std::uint8_t> label_tetrahedral(
    Digraph& graph, std::uint32_t root, std::uint32_t focus,
    std::span<const std::optional<std::uint32_t>> carriers, RuleList rules, IterationBudget& budget,
    std::vector<std::uint32_t>& order, ReferenceAtomUse reference_use = ReferenceAtomUse::Allowed);
CipExpected<std::uint8_t> label_double_bond(Digraph& graph, std::uint32_t root,
                                            std::span<const std::uint32_t> foci,
                                            std::span<const std::optional<std::uint32_t>> carriers,
                                            model::BondStereo stereo, RuleList rules,
                                            IterationBudget& budget,
                                            std::vector<std::uint32_t>& order);
CipExpected<std::uint8_t> label_atropisomer(Digraph& graph, std::uint32_t root,
                                            std::span<const std::uint32_t> foci,
                                            std::span<const std::optional<std::uint32_t>> carriers,
                                            model::BondStereo stereo, RuleList rules,
                                            IterationBudget& budget,
                                            std::vector<std::uint32_t>& order);

// The two labelling passes over every configuration of a run, with the
// auxiliary descriptors of the stereo-dependent rules.
CipResult label_configurations(std::vector<Configuration>& configurations,
                               std::uint32_t max_recursive_iterations);

}  // namespace tarvex::core::cip
