#include "smiles/write.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "base/interrupt.hpp"
#include "base/thread_rows.hpp"
#include "core/canon/canon_component.hpp"
#include "core/stereo/canon_stereo_groups.hpp"
#include "core/canon/canon_writer_component.hpp"
#include "core/aromaticity/kekulize.hpp"
#include "core/rings/ring_finding.hpp"
#include "core/stereo/cip_class_lists.hpp"
#include "smiles/emit.hpp"
#include "smiles/smiles_reader.hpp"
#include "smiles/stack_stereo.hpp"

namespace tarvex::smiles {
namespace {

using model::BondDirection;
using model::BondOrder;
using model::BondStereo;
using model::ChiralTag;

constexpr std::string_view unsupported_atom_stereo =
    "allene, generic, or unknown atom stereochemistry is not modeled by the detached writer";
constexpr std::string_view unsupported_bond_stereo =
    "unknown, atropisomeric, or non-directional bond stereochemistry is not modeled by the detached "
    "writer";

// Wedges, hashes and wavy bonds are marks of a drawing: the chiral tags and
// double-bond stereo read from them are what the text states, so plain
// SMILES drops the marks (the CX block writes them back). Any other
// direction has no SMILES form.
bool drawing_direction(BondDirection direction) {
  return direction == BondDirection::BeginWedge || direction == BondDirection::BeginDash ||
         direction == BondDirection::Unknown;
}

bool writable_direction(BondDirection direction) {
  return direction == BondDirection::None || direction == BondDirection::EndDownRight ||
         direction == BondDirection::EndUpRight || drawing_direction(direction);
}

std::expected<void, WriterError> check_supported_stereo(const model::TopologyBlock& topology,
                                                        bool cx_output) {
  for (const model::Atom& atom : topology.atoms) {
    const ChiralTag tag = atom.body.chiral_tag;
    if (tag == ChiralTag::Other || tag == ChiralTag::Tetrahedral || tag == ChiralTag::Allene ||
        atom.body.unknown_stereo) {
      return std::unexpected(unsupported_writer_error(std::string(unsupported_atom_stereo)));
    }
  }
  if (cx_output) return {};
  for (const model::Bond& bond : topology.bonds) {
    if (!writable_direction(bond.direction) ||
        model::code(bond.stereo) > model::code(BondStereo::Trans) || bond.unknown_stereo) {
      return std::unexpected(unsupported_writer_error(std::string(unsupported_bond_stereo)));
    }
  }
  return {};
}

// 0 present but not computed, 1 present and computed, 2 absent.
std::expected<std::uint8_t, WriterError> stereo_done_state(const model::MoleculeProperties& properties) {
  if (!properties.props.contains("_StereochemDone")) return 2;
  const model::PropertyValue* computed = properties.props.get(model::computed_props_key);
  if (computed == nullptr) return 0;
  const auto* names = computed->if_string_vector();
  if (names == nullptr) {
    return std::unexpected(property_kind_error(
        model::PropertyValueError(model::PropertyValueKind::StringVector, computed->kind())));
  }
  const bool listed = std::any_of(names->begin(), names->end(), [](const model::PropertyText& name) {
    return name.view() == "_StereochemDone";
  });
  return listed ? 1 : 0;
}

// The traversal and emission state of one call, sized for the whole
// molecule. One is kept per thread and reset for each molecule, so that
// writing allocates nothing here once the thread has written a molecule of
// the size.
struct WriterScratch {
  std::vector<std::uint8_t> ring_flags;
  std::vector<std::uint8_t> closure_colors;
  std::vector<std::uint8_t> stack_colors;
  std::vector<std::vector<std::size_t>> atom_ring_closures;
  std::vector<std::vector<std::size_t>> atom_traversal_bond_order;
  std::vector<RingIdRecord> ring_ids;
  std::vector<std::uint8_t> traversal_ring_closure_bonds;
  RingNumberPool ring_numbers;
  TraversalStack stack;
  EmissionScratch emission;
  std::vector<EmissionAtomEntry> atom_table;
  std::vector<std::int32_t> ranks32;
  // The texts of the components, cleared for each molecule.
  std::vector<ComponentResult> results;

  // Sized and zeroed for a molecule; rows keep their room. The emission rows
  // are read only by the stack stereo step, so writing without it leaves
  // them as they are.
  void reset(std::size_t atom_count, std::size_t bond_count, bool stereo_rows) {
    closure_colors.assign(atom_count, 0);
    stack_colors.assign(atom_count, 0);
    reset_rows(atom_ring_closures, atom_count);
    // The stack walk clears the row of each atom whose bond order it writes
    // (those with a chiral tag), the only rows read: the others need only
    // be there.
    if (atom_traversal_bond_order.size() < atom_count) atom_traversal_bond_order.resize(atom_count);
    ring_ids.assign(bond_count, {});
    traversal_ring_closure_bonds.assign(bond_count, 0);
    ring_numbers.reset();
    stack.clear();
    stack.reserve(atom_count + bond_count);
    if (stereo_rows) reset_emission_scratch(emission, atom_count, bond_count);
    // The writer replaces no atom's tag or number, so every entry stays the
    // default one and the table only needs the room.
    if (atom_table.size() < atom_count) atom_table.resize(atom_count);
  }

  // A very large molecule's rows are given back when its call ends.
  void trim(std::size_t atom_count) {
    if (atom_count > kKeptAtoms) *this = WriterScratch{};
  }

  static constexpr std::size_t kKeptAtoms = 4096;

 private:
  // Rows past the molecule's atoms stay, with their room, for the next
  // larger molecule; nothing reads them.
  static void reset_rows(std::vector<std::vector<std::size_t>>& rows, std::size_t count) {
    const std::size_t kept = std::min(count, rows.size());
    for (std::size_t k = 0; k < kept; ++k) rows[k].clear();
    if (rows.size() < count) rows.resize(count);
  }
};

// Whether the write must stop for a keyboard interrupt; never without a
// scope to poll.
bool interrupted(LazyInterruptScope* interrupt) { return interrupt != nullptr && interrupt->poll(); }

// Not inlined, so that the writer holds one plain reference to the thread's
// scratch (see walk_scratch in traversal.cpp).
[[gnu::noinline]] WriterScratch& writer_scratch() {
  thread_local WriterScratch scratch;
  return scratch;
}

void reset_component_scratch(const model::TopologyBlock& topology, std::span<const std::uint64_t> atoms,
                             WriterScratch& scratch, bool stereo_rows) {
  for (const std::uint64_t a : atoms) {
    scratch.atom_ring_closures[a].clear();
    scratch.atom_traversal_bond_order[a].clear();
    for (const auto& entry : model::adjacency_neighbors(topology.adjacency, a)) {
      const std::size_t b = entry.bond.index();
      scratch.ring_ids[b] = {};
      scratch.traversal_ring_closure_bonds[b] = 0;
    }
  }
  if (stereo_rows) clear_emission_rows(topology, atoms, scratch.emission);
}

// One record per component for the Kekule form: a prepared slot, the whole
// molecule, or an extraction (the light one for one-atom components and for
// plain components of a molecule with many).
std::expected<std::vector<ExtractedComponent>, WriterError> extract_components(
    const model::TopologyBlock& working, const std::vector<std::vector<std::uint64_t>>& components,
    std::vector<std::optional<ExtractedComponent>>& slots, bool cx_output) {
  std::vector<ExtractedComponent> records;
  const std::size_t atom_count = working.atoms.size();
  // The light flags of the rows as they now stand, and one extractor and
  // one atom map for every component, so that extracting a component costs
  // in proportion to it.
  std::vector<std::uint8_t> light_components;
  if (components.size() > 1) light_components = simple_components(working, components);
  core::WriterComponentExtractor extractor(working);
  std::vector<std::optional<std::uint64_t>> atom_rows;
  for (std::size_t c = 0; c < components.size(); ++c) {
    const auto& atoms = components[c];
    if (c < slots.size() && slots[c]) {
      ExtractedComponent record = std::move(*slots[c]);
      slots[c].reset();
      for (std::size_t i = 0; i < record.bond_map.size() && i < record.topology.bonds.size(); ++i) {
        const model::Bond& source = working.bonds[record.bond_map[i]];
        model::Bond& target = record.topology.bonds[i];
        target.order = source.order;
        target.direction = source.direction;
        target.stereo = source.stereo;
        if (model::needs_stereo_atoms(target.stereo) && target.stereo_atoms.size() != 2) {
          return std::unexpected(writer_stereo_bond_error(
              model::BondPropertyError(model::BondPropertyError::StereoAtomsRequired{})));
        }
      }
      if (!cx_output) record.topology.stereo_groups.clear();
      records.push_back(std::move(record));
      continue;
    }
    if (components.size() == 1) {
      ExtractedComponent whole{working, {}, {}};
      for (std::size_t a = 0; a < atom_count; ++a) whole.atom_map.push_back(a);
      for (std::size_t b = 0; b < working.bonds.size(); ++b) whole.bond_map.push_back(b);
      records.push_back(std::move(whole));
      continue;
    }
    if (light_components[c] != 0) {
      auto extracted = extractor.extract(atoms);
      if (!extracted) return std::unexpected(smiles_error_from_foreign(extracted.error()));
      records.push_back({std::move(extracted->topology), std::move(extracted->atom_new_to_old),
                         std::move(extracted->bond_new_to_old)});
      continue;
    }
    if (atom_rows.empty()) atom_rows.resize(atom_count);
    auto extracted = extract_component_full(working, atoms, &atom_rows);
    if (!extracted) return std::unexpected(extracted.error());
    records.push_back(std::move(*extracted));
  }
  return records;
}

// The rings the writer reads.
//
// Ranking reads ring membership only (whether an atom or bond lies in some
// ring), which every complete ring search gives alike on the same graph: a
// depth-first search's rings and the symmetrized SSSR both span the cycle
// space, so both cover every cyclic atom and bond. The molecule's own
// symmetrized rings therefore rank the working copy whenever they were found
// on the same edges, which holds when no bond lies outside the cycle graph
// (those are ring edges to the depth-first search only).
//
// The stereo steps read ring sizes and bridgeheads of the writer's own
// depth-first rings; those are searched once, on first use.
class WriterRings {
 public:
  WriterRings(const model::TopologyBlock& source, const model::TopologyBlock& working,
              const core::RingInfo* held)
      : working_(working) {
    const bool complete = held != nullptr && held->initialized &&
                          held->find_type == core::RingFindType::SymmSssr &&
                          held->atom_members.size() == source.atoms.size() &&
                          held->bond_members.size() == source.bonds.size();
    if (complete && std::ranges::none_of(source.bonds, [](const model::Bond& bond) {
          return outside_cycle_graph(bond.order);
        })) {
      membership_ = held;
    }
  }

  std::expected<const core::RingInfo*, WriterError> own() {
    if (!own_) {
      auto found = core::find_rings_fast(core::ring_graph_view(working_));
      if (!found) return std::unexpected(writer_error_from_ring_info(found.error()));
      own_ = std::move(*found);
    }
    return &*own_;
  }

  std::expected<const core::RingInfo*, WriterError> membership() {
    if (membership_ != nullptr) return membership_;
    return own();
  }

  // Rings that hold every smallest ring of each atom: the fast search may
  // hold a fused three-membered ring only inside a larger one, and the
  // nitrogen test of the stack stereo step asks for three-membered rings.
  std::expected<const core::RingInfo*, WriterError> smallest() {
    if (!smallest_) {
      auto found = core::new_symm_sssr_ring_info(core::ring_graph_view(working_), false);
      if (!found) return std::unexpected(writer_error_from_ring_info(found.error()));
      smallest_ = std::move(*found);
    }
    return &*smallest_;
  }

 private:
  const model::TopologyBlock& working_;
  const core::RingInfo* membership_ = nullptr;
  std::optional<core::RingInfo> own_;
  std::optional<core::RingInfo> smallest_;
};

// Whether writing leaves the rows exactly as read, so that the writer needs
// no working copy: plain isomeric output of one component whose stereo is
// done (nothing perceived), with no atom map to hide, no chiral tag, no bond
// stereo, direction or stereo atoms and no stereo group (the stereo steps
// and the drawing clean-up then change nothing).
bool rows_stay_as_read(const model::TopologyBlock& topology,
                       const model::MoleculeProperties& properties, const SmilesWriteParams& params,
                       bool cx_output, const std::vector<std::vector<std::uint64_t>>& components) {
  if (cx_output || params.kekule || !params.isomeric_smiles || !params.include_dative_bonds ||
      components.size() != 1 || !topology.stereo_groups.empty()) {
    return false;
  }
  // The rows first: a molecule with stereo fails there without its
  // properties being searched.
  for (const model::Atom& atom : topology.atoms) {
    if (atom.body.chiral_tag != ChiralTag::Unspecified || atom.body.atom_map) return false;
  }
  for (const model::Bond& bond : topology.bonds) {
    if (bond.direction != BondDirection::None || bond.stereo != BondStereo::None ||
        !bond.stereo_atoms.empty()) {
      return false;
    }
  }
  const auto done_state = stereo_done_state(properties);
  return done_state && *done_state != 2;
}

// Whether the stack stereo step may read the writer's rings: only a chiral
// nitrogen asks whether a small ring or a bridge holds it.
bool has_chiral_nitrogen(const model::TopologyBlock& topology) {
  return std::ranges::any_of(topology.atoms, [](const model::Atom& atom) {
    return atom.atomic_number == 7 && atom.body.chiral_tag != ChiralTag::Unspecified;
  });
}

// The atom and bond orders of a stack in one pass.
void fill_stack_orders(const TraversalStack& stack, std::vector<std::uint64_t>& atoms,
                       std::vector<std::uint64_t>& bonds) {
  std::size_t atom_count = 0;
  for (const StackElement& element : stack) {
    atom_count += element.kind == StackElementKind::Atom ? 1 : 0;
  }
  atoms.resize(atom_count);
  bonds.resize(stack.size() - atom_count);
  std::size_t a = 0;
  std::size_t b = 0;
  for (const StackElement& element : stack) {
    if (element.kind == StackElementKind::Atom) {
      atoms[a++] = element.index;
    } else if (element.kind == StackElementKind::Bond) {
      bonds[b++] = element.index;
    }
  }
  bonds.resize(b);
}

template <class T>
bool lexicographic_less(const std::vector<T>& a, const std::vector<T>& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
}

}  // namespace

namespace {

// The working rows of connected_components, kept with the thread.
struct ComponentRows {
  std::vector<std::size_t> component;
  std::vector<std::size_t> pending;
  void release_large_rows() { release_if_large(component, pending); }
};

}  // namespace

namespace {

// connected_components written into `out`, whose rows keep their room.
void fill_connected_components(const model::TopologyBlock& topology,
                               std::vector<std::vector<std::uint64_t>>& out) {
  const std::size_t atom_count = topology.atoms.size();
  constexpr std::size_t unset = static_cast<std::size_t>(-1);
  const ThreadRows<ComponentRows> rows;
  std::vector<std::size_t>& component = rows->component;
  component.assign(atom_count, unset);
  std::size_t count = 0;
  // Every atom is pushed at most once, so the stack is a plain row of the
  // atom count with a fill level.
  std::vector<std::size_t>& pending = rows->pending;
  pending.resize(atom_count);
  std::size_t* const stack = pending.data();
  for (std::size_t a = 0; a < atom_count; ++a) {
    if (component[a] != unset) continue;
    component[a] = count;
    std::size_t depth = 0;
    stack[depth++] = a;
    while (depth > 0) {
      const std::size_t at = stack[--depth];
      for (const auto& entry : model::adjacency_neighbors(topology.adjacency, at)) {
        const std::size_t n = entry.neighbor.index();
        if (n < atom_count && component[n] == unset) {
          component[n] = count;
          stack[depth++] = n;
        }
      }
    }
    ++count;
  }
  out.resize(count);
  if (count == 1) {
    // One component, nearly every molecule: its atoms in order.
    out[0].resize(atom_count);
    for (std::size_t a = 0; a < atom_count; ++a) out[0][a] = a;
    return;
  }
  for (std::vector<std::uint64_t>& atoms : out) atoms.clear();
  for (std::size_t a = 0; a < atom_count; ++a) out[component[a]].push_back(a);
}

}  // namespace

std::vector<std::vector<std::uint64_t>> connected_components(const model::TopologyBlock& topology) {
  std::vector<std::vector<std::uint64_t>> out;
  fill_connected_components(topology, out);
  return out;
}

namespace {

// bond_ring_flags written into `flags`, whose room is kept where the rings
// are read from the ring information.
void fill_bond_ring_flags(const model::TopologyBlock& topology, const core::RingInfo* ring_info,
                          std::size_t component_count, std::vector<std::uint8_t>& flags) {
  if (component_count == 1 && ring_info != nullptr && ring_info->initialized &&
      ring_info->find_type == core::RingFindType::SymmSssr) {
    // The lengths and the row are read once: a store through the flags
    // could otherwise make the loop read them again for every bond.
    const std::span<const model::Bond> bonds = topology.bonds;
    const auto& members = ring_info->bond_members;
    const std::size_t member_rows = members.size();
    flags.resize(bonds.size());
    std::uint8_t* const out = flags.data();
    for (std::size_t b = 0; b < bonds.size(); ++b) {
      const std::uint64_t id = bonds[b].id.value;
      out[b] = id < member_rows && !members[id].empty() ? 1 : 0;
    }
    return;
  }
  flags = cycle_bond_flags(topology);
}

}  // namespace

std::vector<std::uint8_t> bond_ring_flags(const model::TopologyBlock& topology,
                                          const core::RingInfo* ring_info,
                                          std::size_t component_count) {
  std::vector<std::uint8_t> flags;
  fill_bond_ring_flags(topology, ring_info, component_count, flags);
  return flags;
}

std::expected<KekulizedComponent, WriterError> kekulize_component(const ExtractedComponent& component,
                                                                  const core::ValenceRows& valences,
                                                                  const core::RingInfo* ring_info) {
  const std::size_t length = valences.explicit_valence.size();
  const bool consistent =
      component.atom_map.size() == component.topology.atoms.size() &&
      valences.implicit_hydrogens.size() == length &&
      std::all_of(component.atom_map.begin(), component.atom_map.end(),
                  [&](std::uint64_t a) { return a < length; });
  if (!consistent) {
    return std::unexpected(
        writer_valence_error("writer fragment valence dimensions or source mapping are invalid"));
  }
  core::ValenceRows own;
  for (const std::uint64_t a : component.atom_map) {
    own.explicit_valence.push_back(valences.explicit_valence[a]);
    own.implicit_hydrogens.push_back(valences.implicit_hydrogens[a]);
  }
  core::KekulizeParams params;
  params.max_backtracks = 100;
  params.mark_atoms_bonds = true;
  params.canonical = true;
  auto state = core::kekulize_all_with_options(component.topology, params, nullptr, ring_info, &own);
  if (!state) return std::unexpected(writer_kekulize_error(state.error()));
  if (!state->valences) {
    return std::unexpected(
        writer_valence_error("nonempty kekulized writer fragment returned no valence cache"));
  }
  return KekulizedComponent{std::move(state->topology), std::move(*state->valences)};
}

std::vector<std::uint8_t> zeroed_byte_vec(std::size_t n) { return std::vector<std::uint8_t>(n, 0); }

std::vector<std::uint64_t> concat_component_atom_orders(std::span<const ComponentResult> results) {
  std::vector<std::uint64_t> out;
  for (const auto& result : results) out.insert(out.end(), result.atom_order.begin(), result.atom_order.end());
  return out;
}

std::vector<std::uint64_t> concat_component_bond_orders(std::span<const ComponentResult> results) {
  std::vector<std::uint64_t> out;
  for (const auto& result : results) out.insert(out.end(), result.bond_order.begin(), result.bond_order.end());
  return out;
}

bool component_contains_atom(std::optional<std::uint64_t> root, std::span<const std::uint64_t> atoms) {
  return root && std::find(atoms.begin(), atoms.end(), *root) != atoms.end();
}

std::optional<std::uint64_t> lowest_rank_atom(std::span<const std::uint64_t> atoms,
                                              std::span<const std::uint64_t> ranks) {
  std::optional<std::uint64_t> best;
  for (const std::uint64_t a : atoms) {
    if (!best || ranks[a] < ranks[*best]) best = a;
  }
  return best;
}

std::vector<std::uint64_t> stack_atoms(const TraversalStack& stack) {
  std::vector<std::uint64_t> out;
  out.reserve(static_cast<std::size_t>(std::count_if(
      stack.begin(), stack.end(),
      [](const StackElement& element) { return element.kind == StackElementKind::Atom; })));
  for (const auto& element : stack) {
    if (element.kind == StackElementKind::Atom) out.push_back(element.index);
  }
  return out;
}

std::vector<std::uint64_t> stack_bonds(const TraversalStack& stack) {
  std::vector<std::uint64_t> out;
  out.reserve(static_cast<std::size_t>(std::count_if(
      stack.begin(), stack.end(),
      [](const StackElement& element) { return element.kind == StackElementKind::Bond; })));
  for (const auto& element : stack) {
    if (element.kind == StackElementKind::Bond) out.push_back(element.index);
  }
  return out;
}

void sort_component_results(std::vector<ComponentResult>& results) {
  std::stable_sort(results.begin(), results.end(), [](const ComponentResult& a, const ComponentResult& b) {
    if (a.text != b.text) return a.text < b.text;
    if (a.atom_order != b.atom_order) return lexicographic_less(a.atom_order, b.atom_order);
    return lexicographic_less(a.bond_order, b.bond_order);
  });
}

WriterError writer_error_from_ring_info(const errors::RingInfoError& error) {
  return writer_stereo_error(error.message());
}

WriterError writer_error_from_canon_rank(const errors::CanonicalRankError& error) {
  if (const auto* group = std::get_if<errors::CanonicalRankError::StereoGroup>(&error.variant())) {
    return stereo_group_error(*group->inner);
  }
  return canonical_rank_error(error.message());
}

namespace {

// The canonical ranks of one component, written into `ranks` (one per atom
// of the molecule) at the component's atoms. `ranker` ranks the components
// of the rows with their valences.
std::expected<void, WriterError> rank_component(core::ComponentRanker& ranker,
                                                std::span<const std::uint64_t> atoms,
                                                const SmilesWriteParams& params,
                                                bool read_group_senses, WriterRings& rings,
                                                std::vector<std::uint64_t>& ranks) {
  const std::uint8_t iso = params.isomeric_smiles ? 1 : 0;
  const std::uint8_t group_byte = read_group_senses ? static_cast<std::uint8_t>(iso | 2) : iso;
  const core::CanonComponentOptionBytes option_bytes{1, iso, iso, 1, 0, group_byte};
  const auto membership = rings.membership();
  if (!membership) return std::unexpected(membership.error());
  const auto component_ranks = ranker.rank(atoms, option_bytes, *membership);
  if (!component_ranks) return std::unexpected(writer_error_from_canon_rank(component_ranks.error()));
  for (std::size_t p = 0; p < atoms.size() && p < component_ranks->size(); ++p) {
    ranks[atoms[p]] = (*component_ranks)[p];
  }
  return {};
}

// The caller's rows read in place (rows_stay_as_read) hold no stereo group
// and nothing the stack stereo step would rewrite: writing them edits
// nothing per component.
struct RowsAsRead {
  static constexpr bool prepares_stereo = false;
  std::expected<void, WriterError> enter(std::size_t /*component*/,
                                         std::span<const std::uint64_t> /*atoms*/) {
    return {};
  }
  std::expected<StereoGroupMap, WriterError> group_map(std::span<const std::uint64_t> /*ranks*/) {
    return StereoGroupMap{};
  }
  std::expected<void, WriterError> prepare_stereo(std::span<const std::uint64_t> /*atoms*/,
                                                  const StereoGroupMap& /*group_map*/,
                                                  WriterScratch& /*scratch*/) {
    return {};
  }
  void leave() {}
};

// The per-component edits of a working copy: its stereo groups cut to the
// component while the component is written, the groups oriented by the
// ranks, and its stereo rewritten for the text order. The whole group list
// is set aside while a component is written and put back after it; the
// groups are sorted by component, and the ring systems found, once for all
// the components.
struct WorkingCopyEdits {
  static constexpr bool prepares_stereo = true;
  model::TopologyBlock& working;
  const core::ValenceRows& valences;
  WriterRings& rings;
  const SmilesWriteParams& params;
  std::span<const std::uint8_t> simple;
  const std::vector<std::vector<std::uint64_t>>& components;
  bool orient_groups = false;
  bool chiral_nitrogen = false;
  std::vector<model::StereoGroup> all_groups{};
  std::optional<ComponentStereoGroups> groups_by_component{};
  std::optional<core::AtomRingSystems> ring_systems{};

  std::expected<void, WriterError> enter(std::size_t component,
                                         std::span<const std::uint64_t> /*atoms*/) {
    all_groups = std::move(working.stereo_groups);
    working.stereo_groups.clear();
    if (all_groups.empty()) return {};
    if (!groups_by_component) groups_by_component.emplace(working, all_groups, components);
    auto groups = groups_by_component->of(working, all_groups, component, simple[component] != 0);
    if (!groups) return std::unexpected(groups.error());
    working.stereo_groups = std::move(*groups);
    return {};
  }

  std::expected<StereoGroupMap, WriterError> group_map(std::span<const std::uint64_t> ranks) {
    if (!params.canonical || !params.isomeric_smiles || !orient_groups) return StereoGroupMap{};
    if (working.stereo_groups.empty()) return StereoGroupMap{};
    if (!ring_systems) ring_systems = core::atom_ring_systems(working.atoms.size(), working.adjacency);
    auto canonical_groups = core::canonicalize_stereo_groups(working, ranks, &*ring_systems);
    if (!canonical_groups) return std::unexpected(smiles_error_from_foreign(canonical_groups.error()));
    return std::move(*canonical_groups);
  }

  std::expected<void, WriterError> prepare_stereo(std::span<const std::uint64_t> atoms,
                                                  const StereoGroupMap& group_map,
                                                  WriterScratch& scratch) {
    StackStereoInputs stereo;
    stereo.topology = &working;
    stereo.valences = &valences;
    stereo.ring_info = nullptr;
    if (chiral_nitrogen) {
      const auto smallest = rings.smallest();
      if (!smallest) return std::unexpected(smallest.error());
      stereo.ring_info = *smallest;
    }
    stereo.stack = &scratch.stack;
    stereo.atom_traversal_bond_order = &scratch.atom_traversal_bond_order;
    stereo.traversal_ring_closure_bonds = scratch.traversal_ring_closure_bonds;
    stereo.isomeric_smiles = params.isomeric_smiles;
    stereo.group_map = &group_map;
    return prepare_stack_stereo(stereo, atoms, scratch.emission);
  }

  void leave() { working.stereo_groups = std::move(all_groups); }
};

// The steps after the rows are final, which read them through a read-only
// view: each component's root, its two traversal passes and its text (with
// `edits` run around them), the texts sorted for canonical output and
// joined with ".". Without `gather_orders` the result's atom and bond orders
// stay empty: equal component texts then keep their order in the sort, and
// the joined text is the same.
template <class Edits>
std::expected<SmilesWriteResult, WriterError> write_components(
    const model::TopologyBlock& rows, const core::ValenceRows& valences,
    std::span<const std::uint64_t> ranks, const std::vector<std::vector<std::uint64_t>>& components,
    const core::RingInfo* ring_info, const SmilesWriteParams& params, std::uint32_t* random_state,
    Edits& edits, bool gather_orders, LazyInterruptScope* interrupt) {
  const std::size_t atom_count = rows.atoms.size();
  WriterScratch& scratch = writer_scratch();
  struct Trim {
    WriterScratch& scratch;
    std::size_t atom_count;
    ~Trim() { scratch.trim(atom_count); }
  } const trim{scratch, atom_count};
  scratch.reset(atom_count, rows.bonds.size(), Edits::prepares_stereo);
  fill_bond_ring_flags(rows, ring_info, components.size(), scratch.ring_flags);
  std::vector<std::int32_t>& ranks32 = scratch.ranks32;
  ranks32.resize(atom_count);
  for (std::size_t a = 0; a < atom_count; ++a) ranks32[a] = static_cast<std::int32_t>(ranks[a]);

  // Worked out once for all the components rather than by each one's text.
  const bool no_metal_atoms = has_no_metal_atoms(rows.atoms);

  std::vector<ComponentResult>& results = scratch.results;
  results.clear();
  for (std::size_t c = 0; c < components.size(); ++c) {
    if (interrupted(interrupt)) return std::unexpected(interrupted_error());
    const auto& atoms = components[c];
    if (auto ok = edits.enter(c, atoms); !ok) return std::unexpected(ok.error());

    std::uint64_t root = atoms.front();
    if (component_contains_atom(params.rooted_at_atom, atoms)) {
      root = *params.rooted_at_atom;
    } else if (random_state != nullptr) {
      root = atoms[advance_random_state(*random_state) % atoms.size()];
    } else if (params.canonical) {
      root = *lowest_rank_atom(atoms, ranks);
    }

    auto group_map = edits.group_map(ranks);
    if (!group_map) return std::unexpected(group_map.error());

    TraversalInputs inputs;
    inputs.topology = &rows;
    inputs.colors = &scratch.closure_colors;
    inputs.ranks = ranks32;
    inputs.ring_info = scratch.ring_flags;
    inputs.atom_ring_closures = &scratch.atom_ring_closures;
    inputs.random_state = random_state;
    // The ring-closure marks are not stored in the rows (marked_rows stays
    // null): the working rows are dropped after writing, and the caller's
    // rows are only read (their stale marks are never read either).
    if (auto ok = find_ring_closure_bonds(inputs, root, std::nullopt); !ok) return std::unexpected(ok.error());

    scratch.ring_numbers.reset();
    scratch.stack.clear();
    inputs.colors = &scratch.stack_colors;
    StackPassState pass{&scratch.ring_ids, &scratch.ring_numbers, &scratch.stack,
                        &scratch.atom_traversal_bond_order, &scratch.traversal_ring_closure_bonds};
    if (auto ok = build_traversal_stack(inputs, pass, root, std::nullopt); !ok) {
      return std::unexpected(ok.error());
    }

    if (auto ok = edits.prepare_stereo(atoms, *group_map, scratch); !ok) return std::unexpected(ok.error());
    auto text = emit_stack_text(rows, valences.explicit_valence, valences.implicit_hydrogens,
                                scratch.stack, scratch.atom_table, params, nullptr, nullptr,
                                no_metal_atoms);
    if (!text) return std::unexpected(text.error());
    ComponentResult& result = results.emplace_back();
    result.text = std::move(*text);
    if (gather_orders) fill_stack_orders(scratch.stack, result.atom_order, result.bond_order);

    // The next molecule's reset clears the rows after the last component.
    if (c + 1 < components.size()) reset_component_scratch(rows, atoms, scratch, Edits::prepares_stereo);
    edits.leave();
  }

  if (params.canonical && results.size() > 1) sort_component_results(results);
  SmilesWriteResult out;
  if (results.size() == 1) {
    // One component: its text and orders are the molecule's.
    out.text = std::move(results.front().text);
    out.atom_order = std::move(results.front().atom_order);
    out.bond_order = std::move(results.front().bond_order);
    return out;
  }
  for (std::size_t i = 0; i < results.size(); ++i) {
    if (i > 0) out.text += '.';
    out.text += results[i].text;
  }
  out.atom_order = concat_component_atom_orders(results);
  out.bond_order = concat_component_bond_orders(results);
  return out;
}

// The text of rows that writing leaves as read (rows_stay_as_read), read in
// place through a read-only view: none of the working copy's edits applies
// to them, so every step here takes the rows as const.
std::expected<SmilesWriteResult, WriterError> write_rows_as_read(
    const model::TopologyBlock& topology, const core::RingInfo* ring_info,
    const SmilesWriteParams& params, std::uint32_t* random_state,
    const core::ValenceRows* sanitized_valences, const std::vector<std::vector<std::uint64_t>>& components,
    bool read_group_senses, bool gather_orders, std::vector<std::uint64_t>& ranks,
    LazyInterruptScope* interrupt) {
  const std::size_t atom_count = topology.atoms.size();
  if (auto ok = check_ring_stereo_atoms(topology); !ok) return std::unexpected(ok.error());
  // The held valences are those of exactly these rows (see write_smiles_in_form).
  const bool held_valences_apply = sanitized_valences != nullptr &&
                                   sanitized_valences->explicit_valence.size() == atom_count &&
                                   sanitized_valences->implicit_hydrogens.size() == atom_count;
  // Read in place, as the rows are.
  core::ValenceRows assigned_rows;
  const core::ValenceRows* held = held_valences_apply ? sanitized_valences : nullptr;
  if (held == nullptr) {
    auto assigned = core::assign_valences(topology.atoms, topology.bonds, topology.adjacency, false);
    if (!assigned) return std::unexpected(writer_valence_error(assigned.error().message()));
    assigned_rows = std::move(*assigned);
    held = &assigned_rows;
  }
  const core::ValenceRows& valences = *held;
  WriterRings rings(topology, topology, ring_info);
  ranks.resize(atom_count);
  for (std::size_t a = 0; a < atom_count; ++a) ranks[a] = a;
  if (params.canonical) {
    core::ComponentRanker ranker(topology, valences);
    for (const auto& atoms : components) {
      if (interrupted(interrupt)) return std::unexpected(interrupted_error());
      if (auto ok = rank_component(ranker, atoms, params, read_group_senses, rings, ranks); !ok) {
        return std::unexpected(ok.error());
      }
    }
  }
  RowsAsRead edits;
  return write_components(topology, valences, ranks, components, ring_info, params, random_state, edits,
                          gather_orders, interrupt);
}

// The components, ranks and component flags of one write, kept with the
// thread so that writing a molecule allocates none of them once the thread
// has written one of the size.
struct WriteRows {
  std::vector<std::vector<std::uint64_t>> components;
  std::vector<std::uint64_t> ranks;
  std::vector<std::uint8_t> simple;
  void release_large_rows() {
    if (components.size() > kKeptRowEntries) components = {};
    for (std::vector<std::uint64_t>& atoms : components) release_if_large(atoms);
    release_if_large(ranks, simple);
  }
};

// The working copy of the rows, kept with the thread: copying a drug-sized
// molecule into rows of the last one reuses their storage, where a fresh
// copy allocates every list and frees it again when writing ends. A very
// large molecule's rows are given back, as the scratch's are.
struct WorkingRows {
  model::TopologyBlock block;
  void release_large_rows() {
    if (block.atoms.capacity() > WriterScratch::kKeptAtoms ||
        block.bonds.capacity() > 2 * WriterScratch::kKeptAtoms) {
      block = model::TopologyBlock{};
    }
  }
};

// The text of the topology. With `orient_groups`, canonical output turns each
// AND and OR group it may invert into the form its ranks choose; without, the
// groups are written in the form they have. `gather_orders` as for
// write_components. With `interrupt`, the write is polled for a keyboard
// interrupt before each component is ranked and before it is written, and
// stops with `Interrupted` at one.
std::expected<SmilesWriteResult, WriterError> write_smiles_in_form(
    const model::TopologyBlock& topology, const model::MoleculeProperties& properties,
    const core::RingInfo* ring_info, const SmilesWriteParams& params, bool cx_output,
    std::uint32_t* random_state, const core::ValenceRows* sanitized_valences,
    bool orient_groups, bool read_group_senses, bool gather_orders, LazyInterruptScope* interrupt) {
  const std::size_t atom_count = topology.atoms.size();
  if (atom_count == 0) return SmilesWriteResult{};
  if (params.rooted_at_atom && *params.rooted_at_atom >= atom_count) {
    return std::unexpected(root_atom_out_of_range_error(*params.rooted_at_atom, atom_count));
  }
  if (auto ok = check_supported_stereo(topology, cx_output); !ok) return std::unexpected(ok.error());

  const ThreadRows<WriteRows> write_rows;
  std::vector<std::vector<std::uint64_t>>& components = write_rows->components;
  fill_connected_components(topology, components);
  std::vector<std::uint64_t>& ranks = write_rows->ranks;
  // The steps below write to a working copy of the rows; when none of them
  // has anything to change, the caller's rows are written from in place,
  // read-only, instead.
  if (rows_stay_as_read(topology, properties, params, cx_output, components)) {
    return write_rows_as_read(topology, ring_info, params, random_state, sanitized_valences, components,
                              read_group_senses, gather_orders, ranks, interrupt);
  }
  const ThreadRows<WorkingRows> kept;
  model::TopologyBlock& working = kept->block;
  working = topology;

  // Atom map numbers must not steer a ranking that is to ignore them.
  const bool hide_atom_maps = params.canonical && params.ignore_atom_map_numbers;
  std::vector<std::optional<std::uint32_t>> saved_maps;
  if (hide_atom_maps) {
    saved_maps.resize(atom_count);
    for (std::size_t a = 0; a < atom_count; ++a) {
      auto& map = working.atoms[a].body.atom_map;
      if (map && *map != 0) saved_maps[a] = map;
      map.reset();
    }
  }

  std::optional<core::ValenceRows> original_valences;
  if (cx_output || !params.include_dative_bonds) {
    auto rows = core::assign_valences(working.atoms, working.bonds, working.adjacency, false);
    if (!rows) return std::unexpected(writer_valence_error(rows.error().message()));
    original_valences = std::move(*rows);
  }

  std::vector<std::uint8_t>& simple = write_rows->simple;
  simple = simple_components(working, components);

  const auto done_state = stereo_done_state(properties);
  if (!done_state) return std::unexpected(done_state.error());
  std::vector<std::optional<ExtractedComponent>> slots;
  if (params.kekule) slots.resize(components.size());
  // The stereo perception of the whole molecule comes before the first
  // component: a large molecule's takes seconds, and its ranking ends at an
  // interrupt, whose ranks are then thrown away with the write.
  if (interrupted(interrupt)) return std::unexpected(interrupted_error());
  std::expected<void, WriterError> prepared;
  {
    const core::CipRefinementInterrupts stops(interrupt != nullptr);
    prepared = prepare_writer_stereochemistry(working, *done_state, ring_info, params.isomeric_smiles,
                                              params.clean_stereo, components,
                                              params.kekule ? &slots : nullptr);
  }
  if (interrupted(interrupt)) return std::unexpected(interrupted_error());
  if (!prepared) return std::unexpected(prepared.error());

  // Bonds the text cannot state are written as plain bonds; their atoms keep
  // the hydrogen counts they had.
  std::vector<std::size_t> donor_atoms;
  std::vector<std::size_t> hydrogen_bond_atoms;
  if (cx_output) {
    for (model::Bond& bond : working.bonds) {
      if (bond.order == BondOrder::Hydrogen) {
        bond.order = BondOrder::Single;
        hydrogen_bond_atoms.push_back(bond.begin.index());
        hydrogen_bond_atoms.push_back(bond.end.index());
      } else if (bond.order == BondOrder::Dative) {
        bond.order = BondOrder::Single;
        donor_atoms.push_back(bond.begin.index());
      }
      if (bond.direction != BondDirection::EndDownRight && bond.direction != BondDirection::EndUpRight) {
        bond.direction = BondDirection::None;
      }
      if (bond.stereo == BondStereo::Any) bond.stereo = BondStereo::None;
    }
    working.adjacency = model::adjacency_of_valid_topology(atom_count, working.bonds);
  } else {
    for (model::Bond& bond : working.bonds) {
      if (drawing_direction(bond.direction)) bond.direction = BondDirection::None;
      if (bond.stereo == BondStereo::Any) bond.stereo = BondStereo::None;
      if (!params.include_dative_bonds && bond.order == BondOrder::Dative) {
        bond.order = BondOrder::Single;
        donor_atoms.push_back(bond.begin.index());
      }
    }
    working.stereo_groups.clear();
  }

  // The valences a full sanitization gave this very topology are what a
  // lenient assignment gives it again (a strict check that passed saw no
  // violation to report), so they serve while the working copy has the same
  // valence-bearing rows: bonds unchanged (no dative bond rewritten, no CX
  // output) and no stereo perception run on it (one component whose stereo
  // is done, or no stereo written).
  const bool held_valences_apply =
      sanitized_valences != nullptr && !cx_output && params.include_dative_bonds &&
      components.size() == 1 && (*done_state != 2 || !params.isomeric_smiles) &&
      sanitized_valences->explicit_valence.size() == atom_count &&
      sanitized_valences->implicit_hydrogens.size() == atom_count;
  core::ValenceRows valences;
  if (held_valences_apply) {
    valences = *sanitized_valences;
  } else {
    auto assigned = core::assign_valences(working.atoms, working.bonds, working.adjacency, false);
    if (!assigned) return std::unexpected(writer_valence_error(assigned.error().message()));
    valences = std::move(*assigned);
  }
  if (original_valences) {
    for (const std::size_t a : donor_atoms) {
      valences.implicit_hydrogens[a] = original_valences->implicit_hydrogens[a];
    }
    for (const std::size_t a : hydrogen_bond_atoms) {
      valences.explicit_valence[a] = original_valences->explicit_valence[a];
      valences.implicit_hydrogens[a] = original_valences->implicit_hydrogens[a];
    }
  }

  WriterRings rings(topology, working, ring_info);

  const bool recorded = !donor_atoms.empty() || !hydrogen_bond_atoms.empty();
  std::optional<model::TopologyBlock> ranking_copy;
  if (cx_output && recorded) {
    ranking_copy = working;
    auto saturate = [&](std::size_t a) {
      auto& body = ranking_copy->atoms[a].body;
      const std::int32_t implicit = std::max(valences.implicit_hydrogens[a], 0);
      body.explicit_hydrogens =
          static_cast<std::uint8_t>(std::min<std::int32_t>(255, body.explicit_hydrogens + implicit));
      body.no_implicit = true;
    };
    for (const std::size_t a : donor_atoms) saturate(a);
    for (const std::size_t a : hydrogen_bond_atoms) saturate(a);
  }
  const model::TopologyBlock& ranking_topology = ranking_copy ? *ranking_copy : working;
  std::optional<core::ValenceRows> ranking_valences;
  if (recorded) {
    auto rows = core::assign_valences_lenient(ranking_topology);
    if (!rows) return std::unexpected(canonical_rank_error(rows.error().message()));
    ranking_valences = std::move(*rows);
  }

  ranks.resize(atom_count);
  for (std::size_t a = 0; a < atom_count; ++a) ranks[a] = a;

  std::vector<ExtractedComponent> records;
  if (params.kekule) {
    auto extracted = extract_components(working, components, slots, cx_output);
    if (!extracted) return std::unexpected(extracted.error());
    records = std::move(*extracted);
  }

  // The ranker reads the component's atoms and bonds as the loop leaves
  // them: the loop only restores and kekulizes a component after ranking it.
  core::ComponentRanker ranker(ranking_topology, ranking_valences ? *ranking_valences : valences);
  for (std::size_t c = 0; c < components.size(); ++c) {
    if (interrupted(interrupt)) return std::unexpected(interrupted_error());
    const auto& atoms = components[c];
    if (params.canonical) {
      if (auto ok = rank_component(ranker, atoms, params, read_group_senses, rings, ranks); !ok) {
        return std::unexpected(ok.error());
      }
    }
    if (hide_atom_maps) {
      for (const std::uint64_t a : atoms) working.atoms[a].body.atom_map = saved_maps[a];
    }
    if (params.kekule) {
      ExtractedComponent& record = records[c];
      if (hide_atom_maps) {
        for (std::size_t i = 0; i < record.atom_map.size(); ++i) {
          record.topology.atoms[i].body.atom_map = saved_maps[record.atom_map[i]];
        }
      }
      auto kekulized = kekulize_component(record, valences, components.size() == 1 ? ring_info : nullptr);
      if (!kekulized) return std::unexpected(kekulized.error());
      if (kekulized->valences.explicit_valence.size() != record.atom_map.size() ||
          kekulized->valences.implicit_hydrogens.size() != record.atom_map.size()) {
        return std::unexpected(writer_valence_error(
            "kekulized writer fragment valence dimensions or source mapping are invalid"));
      }
      for (std::size_t i = 0; i < record.atom_map.size(); ++i) {
        const std::uint64_t a = record.atom_map[i];
        valences.explicit_valence[a] = kekulized->valences.explicit_valence[i];
        valences.implicit_hydrogens[a] = kekulized->valences.implicit_hydrogens[i];
        const auto& source = kekulized->topology.atoms[i].body;
        auto& target = working.atoms[a].body;
        target.is_aromatic = source.is_aromatic;
        target.no_implicit = source.no_implicit;
        target.explicit_hydrogens = source.explicit_hydrogens;
      }
      for (std::size_t i = 0; i < record.bond_map.size(); ++i) {
        const std::uint64_t b = record.bond_map[i];
        working.bonds[b].order = kekulized->topology.bonds[i].order;
        working.bonds[b].is_aromatic = kekulized->topology.bonds[i].is_aromatic;
      }
    }
  }

  if (params.canonical && !params.isomeric_smiles) {
    const auto own = rings.own();
    if (!own) return std::unexpected(own.error());
    if (auto ok = assign_writer_stereochemistry(working, *done_state, *own, false, components); !ok) {
      return std::unexpected(ok.error());
    }
  }

  WorkingCopyEdits edits{working, valences, rings, params, simple, components, orient_groups,
                         has_chiral_nitrogen(working)};
  return write_components(working, valences, ranks, components, ring_info, params, random_state, edits,
                          gather_orders, interrupt);
}

// Atoms with a tetrahedral or other "@" mark in a SMILES text.
std::size_t marked_atoms(std::string_view text) {
  std::size_t marks = 0;
  bool in_bracket = false;
  bool marked = false;
  for (const char c : text) {
    if (c == '[') {
      in_bracket = true;
      marked = false;
    } else if (c == ']') {
      in_bracket = false;
    } else if (c == '@' && in_bracket && !marked) {
      marked = true;
      ++marks;
    }
  }
  return marks;
}

// Whether the text reads back with every centre it marks: inverting a group
// alone can make a centre outside it a non-centre (the pseudo-asymmetric
// carbon between two centres of a chain when one of them is inverted), and
// its mark would then be dropped on reading. A text that does not read alone
// (its CX block states what the bare SMILES cannot, as dative bonds) gives
// no answer and counts as keeping them.
bool keeps_its_centres(const std::string& text) {
  auto read = parse_smiles(text, {}, true);
  if (!read) return true;
  const auto tagged = std::ranges::count_if(read->topology.atoms, [](const model::Atom& atom) {
    return atom.body.chiral_tag != model::ChiralTag::Unspecified;
  });
  return static_cast<std::size_t>(tagged) == marked_atoms(text);
}

}  // namespace

bool stereo_groups_need_every_form(const model::TopologyBlock& topology,
                                   std::span<const std::uint64_t> groups) {
  if (groups.size() < 2 || groups.size() > kMostGroupsWrittenInEveryForm) return false;
  auto valences = core::assign_valences(topology.atoms, topology.bonds, topology.adjacency, false);
  if (!valences) return false;
  std::vector<std::uint64_t> all(topology.atoms.size());
  for (std::uint64_t a = 0; a < all.size(); ++a) all[a] = a;
  // The classes the ranks of two or more groups start from: ties left, no
  // group member's sense read.
  const core::CanonComponentOptionBytes classes_only{0, 1, 1, 1, 0, 1};
  auto classes = core::rank_component_atoms(topology, all, classes_only, *valences, nullptr);
  if (!classes || classes->size() != all.size()) return false;
  std::vector<std::uint64_t> class_size(all.size() + 1, 0);
  for (const std::uint64_t rank : *classes) ++class_size[std::min<std::uint64_t>(rank, all.size())];
  const auto tied = [&](std::uint64_t atom) {
    return class_size[std::min<std::uint64_t>((*classes)[atom], all.size())] > 1;
  };
  for (const std::uint64_t g : groups) {
    for (const model::AtomId member : topology.stereo_groups[g].atoms) {
      if (member.index() >= all.size()) continue;
      if (tied(member.index())) return true;
      for (const model::AdjacencyEntry& entry :
           model::adjacency_neighbors(topology.adjacency, member.index())) {
        if (entry.neighbor.index() < all.size() && tied(entry.neighbor.index())) return true;
      }
    }
  }
  return false;
}

// Inverting every member of an AND or OR group gives the same molecule, so
// canonical CX output must not depend on which of the forms was read. Each
// group the writer may invert is written in the form its ranks choose (its
// lowest-ranked member written "@"). With two or more such groups the ranks
// never read the drawn sense of their members, so that form is one for any
// number of groups. A single group's ranks do read it (ring pseudo-centres
// are told apart by their neighbours' senses), so the molecule is written
// in both of its forms. In either case the text is also written with every
// such group turned over, and the smallest text that reads back with all its
// centres is kept. When none does (orienting a group alone made a centre
// outside it a non-centre, as the pseudo-asymmetric carbon between two
// centres of a chain), the two forms are written as they stand, the form as
// read among them.
//
// Ranks that do not read the members' senses leave atoms that only those
// senses tell apart tied, and the tie is broken by atom order: the
// bridgeheads of a 1,3-disubstituted adamantane are mirror images of each
// other, and orienting a group on one or the other gives opposite forms.
// When a member or a neighbour of one is so tied, the molecule is written in
// every form of its groups with ranks that read every sense, as a single
// group is, and the smallest text kept.
std::expected<SmilesWriteResult, WriterError> write_smiles(const model::TopologyBlock& topology,
                                                           const model::MoleculeProperties& properties,
                                                           const core::RingInfo* ring_info,
                                                           const SmilesWriteParams& params,
                                                           bool cx_output, std::uint32_t* random_state,
                                                           const core::ValenceRows* sanitized_valences,
                                                           WriteInterrupts interrupts) {
  // One scope for every form the molecule is written in.
  std::optional<LazyInterruptScope> interrupt;
  if (interrupts == WriteInterrupts::Stop) interrupt.emplace(polls_before_opening(topology.atoms.size()));
  LazyInterruptScope* const polled = interrupt ? &*interrupt : nullptr;
  const auto in_form = [&](const model::TopologyBlock& form, bool orient_groups,
                           bool read_group_senses) {
    return write_smiles_in_form(form, properties, ring_info, params, cx_output, random_state,
                                sanitized_valences, orient_groups, read_group_senses, true, polled);
  };
  const bool canonical_groups = cx_output && params.canonical && params.isomeric_smiles &&
                                random_state == nullptr && !params.rooted_at_atom;
  if (!canonical_groups || topology.stereo_groups.empty()) return in_form(topology, true, false);
  const std::vector<std::uint64_t> groups = core::invertible_stereo_groups(topology);
  if (groups.empty()) return in_form(topology, true, false);

  const bool every_form = stereo_groups_need_every_form(topology, groups);
  std::vector<model::TopologyBlock> forms{topology};
  if (every_form) {
    for (std::uint64_t subset = 1; subset < (std::uint64_t{1} << groups.size()); ++subset) {
      model::TopologyBlock inverted = topology;
      bool turned = true;
      for (std::size_t k = 0; k < groups.size(); ++k) {
        if ((subset >> k & 1) == 0) continue;
        const model::StereoGroup& group = topology.stereo_groups[groups[k]];
        turned = turned && core::invert_stereo_group_members(inverted, group).has_value();
      }
      if (turned) forms.push_back(std::move(inverted));
    }
  } else {
    model::TopologyBlock inverted = topology;
    bool turned = true;
    for (const std::uint64_t g : groups) {
      turned = turned && core::invert_stereo_group_members(inverted, topology.stereo_groups[g]).has_value();
    }
    if (turned) forms.push_back(std::move(inverted));
  }
  std::optional<SmilesWriteResult> best;
  for (const bool orient_groups : {true, false}) {
    for (const model::TopologyBlock& form : forms) {
      auto written = in_form(form, orient_groups, every_form);
      if (!written) {
        // An interrupted form would leave the smallest text unknown.
        if (written.error().get_if<SmilesError::Interrupted>() != nullptr) return written;
        if (&form == &forms.front() && !orient_groups) return written;
        continue;
      }
      if (best && written->text >= best->text) continue;
      if (keeps_its_centres(written->text)) best = std::move(*written);
    }
    if (best) return std::move(*best);
  }
  return in_form(topology, false, every_form);
}

std::expected<std::string, WriterError> write_smiles_text(const model::TopologyBlock& topology,
                                                          const model::MoleculeProperties& properties,
                                                          const core::RingInfo* ring_info,
                                                          const SmilesWriteParams& params,
                                                          const core::ValenceRows* sanitized_valences) {
  // Plain SMILES writes every topology in the one form it has (write_smiles
  // turns groups over only for canonical CX output).
  LazyInterruptScope interrupt(polls_before_opening(topology.atoms.size()));
  auto written = write_smiles_in_form(topology, properties, ring_info, params, false, nullptr,
                                      sanitized_valences, true, false, false, &interrupt);
  if (!written) return std::unexpected(std::move(written.error()));
  return std::move(written->text);
}

}  // namespace tarvex::smiles
