// The SMILES writer's light extraction of one connected component into a
// self-contained topology, atoms and bonds renumbered from 0, with the maps
// from new rows back to the old ones. Substance groups and stereo groups come
// along when, and as far as, their members were copied.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "base/text_error.hpp"
#include "errors/error_type.hpp"
#include "model/topology.hpp"

namespace tarvex::core {

struct WriterComponent {
  model::TopologyBlock topology;
  // Entry i: the old index of new atom i (ascending).
  std::vector<std::uint64_t> atom_new_to_old;
  // Entry i: the old index of new bond i (ascending).
  std::vector<std::uint64_t> bond_new_to_old;
};

// The extractions of the components of one topology, one after the other,
// each at a cost in proportion to its component rather than to the
// topology: the maps from the topology's rows to a component's are kept from
// one component to the next (and cleared of each component's entries after
// it), and the substance and stereo groups are indexed once by the atoms
// that can bring them into a component. The topology is held by reference
// and must not change while the extractor extracts.
class WriterComponentExtractor {
 public:
  explicit WriterComponentExtractor(const model::TopologyBlock& topology) : topology_(topology) {}

  // `atoms` lists the component's atoms, each once. A one-atom list copies
  // that atom alone; a longer one copies the bonds with both ends listed and
  // the atoms at their ends. Computed properties of copied rows are cleared.
  // Fails with a SMILES error; the topology is never changed.
  std::expected<WriterComponent, TextError> extract(std::span<const std::uint64_t> atoms);

 private:
  struct GroupIndex {
    // Rows over the atoms: the groups that name the atom, or a bond that
    // begins at it, ascending.
    std::vector<std::uint64_t> offsets;
    std::vector<std::uint64_t> entries;
    // Groups that name no atom and no bond at all.
    std::vector<std::uint64_t> unreferenced;
  };

  std::expected<WriterComponent, TextError> extract_single_atom(std::uint64_t a);
  std::expected<WriterComponent, TextError> extract_larger(std::span<const std::uint64_t> atoms);
  std::expected<std::vector<model::SubstanceGroup>, TextError> carry_substance_groups(
      std::span<const std::uint64_t> atoms, bool strict);
  // The groups of `index` that the listed atoms can bring into their
  // component, ascending.
  static std::vector<std::uint64_t> candidate_groups(const GroupIndex& index,
                                                     std::span<const std::uint64_t> atoms);
  const GroupIndex& substance_group_index();
  const GroupIndex& stereo_group_index();
  void size_rows();

  const model::TopologyBlock& topology_;
  // Old index to the component's own; set only while a component is copied.
  std::vector<std::optional<std::uint64_t>> atom_map_;
  std::vector<std::optional<std::uint64_t>> bond_map_;
  // One flag per row, set but for the rows of the component being copied.
  std::unique_ptr<bool[]> removed_atoms_;
  std::unique_ptr<bool[]> removed_bonds_;
  // Per substance group: whether it survives in the component being
  // copied, and its position among the survivors; set only meanwhile.
  std::vector<std::uint8_t> survives_;
  std::vector<std::optional<std::uint64_t>> group_map_;
  std::optional<GroupIndex> substance_groups_;
  std::optional<GroupIndex> stereo_groups_;
};

// The extraction of one component (see WriterComponentExtractor::extract).
std::expected<WriterComponent, TextError> extract_writer_component(
    const model::TopologyBlock& topology, std::span<const std::uint64_t> atoms);

}  // namespace tarvex::core
