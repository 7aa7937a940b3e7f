#include "smiles/stack_stereo.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>

#include "base/thread_rows.hpp"
#include "core/stereo/canon_stereo_groups.hpp"
#include "core/stereo/chiral_inversion.hpp"
#include "core/stereo/parser_stereo_order.hpp"
#include "core/values/property_i32.hpp"
#include "core/values/property_numeric.hpp"
#include "model/property_text.hpp"
#include "smiles/bond_directions.hpp"
#include "smiles/ring_stereo_mirror.hpp"
#include "smiles/write_neighbours.hpp"

namespace tarvex::smiles {
namespace {

using model::BondDirection;
using model::ChiralTag;

bool permutation_tag(ChiralTag tag) {
  return tag == ChiralTag::SquarePlanar || tag == ChiralTag::TrigonalBipyramidal ||
         tag == ChiralTag::Octahedral;
}

bool has_broken_chirality(const model::Atom& atom) {
  return atom.body.props.contains("_brokenChirality");
}

std::expected<void, WriterError> invert(model::Atom& atom) {
  if (auto ok = core::invert_atom_chirality(atom); !ok) {
    return std::unexpected(writer_stereo_order_error(ok.error()));
  }
  return {};
}

// The parity of the exchanges that turn `reference` into `probe`; the
// exchanges are made on `reference`.
std::expected<std::uint32_t, WriterError> count_swaps(std::vector<std::size_t>& reference,
                                                      const std::vector<std::size_t>& probe) {
  for (const std::size_t b : reference) {
    if (b > std::numeric_limits<std::uint32_t>::max()) {
      return std::unexpected(writer_stereo_order_error(errors::StereoOrderError::BondIndexSourceWidth{b}));
    }
  }
  for (const std::size_t b : probe) {
    if (b > std::numeric_limits<std::uint32_t>::max()) {
      return std::unexpected(writer_stereo_order_error(errors::StereoOrderError::BondIndexSourceWidth{b}));
    }
  }
  if (reference.size() != probe.size()) {
    return std::unexpected(writer_stereo_order_error(
        errors::StereoOrderError::PermutationLength{reference.size(), probe.size()}));
  }
  std::uint32_t swaps = 0;
  for (std::size_t i = 0; i < reference.size(); ++i) {
    if (reference[i] == probe[i]) continue;
    const auto found = std::find(reference.begin() + static_cast<std::ptrdiff_t>(i) + 1, reference.end(), probe[i]);
    if (found == reference.end()) {
      return std::unexpected(writer_stereo_order_error(errors::StereoOrderError::MissingProbeValue{i}));
    }
    std::iter_swap(reference.begin() + static_cast<std::ptrdiff_t>(i), found);
    ++swaps;
  }
  return swaps;
}

// The bond orders of one centre, kept with the thread from centre to centre.
struct ParityRows {
  std::vector<std::size_t> output;
  std::vector<std::size_t> reference;
  void release_large_rows() { release_if_large(output, reference); }
};

// The output-order parity and permutation number of centre `a`, whose tag
// is set. Out of line, so that the walk over the component's atoms, most of
// which are no centre, holds its few values in registers.
[[gnu::noinline]] std::expected<void, WriterError> centre_parity(const StackStereoInputs& inputs,
                                                                 std::size_t a, std::size_t first_atom,
                                                                 ParityRows& rows, EmissionScratch& scratch) {
  model::TopologyBlock& topology = *inputs.topology;
  model::Atom& atom = topology.atoms[a];
  const ChiralTag tag = atom.body.chiral_tag;
  if (has_broken_chirality(atom)) return {};
  const auto potential = is_potential_chiral_atom(topology, *inputs.valences, inputs.ring_info, a);
  if (!potential) return std::unexpected(writer_potential_stereo_error(potential.error()));
  std::int32_t permutation = 0;
  if (permutation_tag(tag)) {
    const auto read = read_chiral_permutation(atom);
    if (!read) return std::unexpected(read.error());
    permutation = *read;
  } else if (!*potential) {
    return {};
  }
  const auto row = model::adjacency_neighbors(topology.adjacency, a);
  std::vector<std::size_t>& output = rows.output;
  const std::vector<std::size_t>& traversal_order = (*inputs.atom_traversal_bond_order)[a];
  output.assign(traversal_order.begin(), traversal_order.end());
  if (output.size() < row.size()) {
    for (const auto& entry : row) {
      if (std::find(output.begin(), output.end(), entry.bond.index()) == output.end()) {
        output.push_back(entry.bond.index());
      }
    }
  }
  std::vector<std::size_t>& reference = rows.reference;
  // Sized once and written in place: the row keeps its room from centre to
  // centre, so this makes no call for a centre no larger than the last.
  reference.resize(row.size());
  for (std::size_t k = 0; k < row.size(); ++k) reference[k] = row[k].bond.index();
  std::uint32_t swaps = 0;
  std::int32_t new_permutation = 0;
  if (permutation != 0) {
    std::vector<core::StereoOrderSlot> slots(output.begin(), output.end());
    core::grow_stereo_order_slots(slots, tag, a == first_atom);
    if (permutation >= 1) {
      const std::vector<std::uint64_t> incident(reference.begin(), reference.end());
      const auto converted = core::parser_chiral_permutation(
          static_cast<std::uint32_t>(permutation), tag, topology.bonds.size(), incident, slots, false);
      if (!converted) return std::unexpected(writer_parser_stereo_order_error(converted.error()));
      new_permutation = static_cast<std::int32_t>(*converted);
    }
  } else {
    const auto counted = count_swaps(reference, output);
    if (!counted) return std::unexpected(counted.error());
    swaps = *counted;
  }
  // The implicit fourth ligand of a three-neighbour centre (a hydrogen in
  // the bracket or a lone pair) is read where the atom is written: first
  // of all only for the atom that starts the output.
  if (row.size() == 3 && a == first_atom) ++swaps;
  scratch.atom_parity_flips[a] = static_cast<std::uint8_t>(swaps % 2);
  scratch.atom_permutations[a] = new_permutation;
  return {};
}

// Output-order parity and permutation numbers of the listed atoms.
std::expected<void, WriterError> output_parity(const StackStereoInputs& inputs,
                                               std::span<const std::uint64_t> atoms,
                                               EmissionScratch& scratch) {
  const std::vector<model::Atom>& rows_of_atoms = inputs.topology->atoms;
  const ThreadRows<ParityRows> rows;
  const std::size_t first_atom = inputs.stack->front().index;
  for (const std::uint64_t a : atoms) {
    if (rows_of_atoms[a].body.chiral_tag == ChiralTag::Unspecified) continue;
    if (auto ok = centre_parity(inputs, a, first_atom, *rows, scratch); !ok) return ok;
  }
  return {};
}

std::expected<void, WriterError> record_visit_orders(model::TopologyBlock& topology,
                                                     const TraversalStack& stack,
                                                     EmissionScratch& scratch) {
  std::uint64_t position = 1;
  for (const StackElement& element : stack) {
    if (element.kind == StackElementKind::Atom) {
      if (element.index >= scratch.atom_visit_orders.size()) {
        return std::unexpected(traversal_state_index_error("atomVisitOrders", element.index,
                                                           scratch.atom_visit_orders.size()));
      }
      scratch.atom_visit_orders[element.index] = position;
    } else if (element.kind == StackElementKind::Bond) {
      if (element.index >= scratch.bond_visit_orders.size()) {
        return std::unexpected(traversal_state_index_error("bondVisitOrders", element.index,
                                                           scratch.bond_visit_orders.size()));
      }
      scratch.bond_visit_orders[element.index] = position;
      BondDirection& direction = topology.bonds[element.index].direction;
      if (direction == BondDirection::EndDownRight || direction == BondDirection::EndUpRight) {
        direction = BondDirection::None;
      }
    }
    ++position;
  }
  return {};
}

// Whether the first written atom of a ring stereo group keeps its drawn sense
// rather than becoming "@": when inverting the group would give another
// molecule (a chiral cage), writing it as "@" would write that molecule.
bool keeps_drawn_sense(const StackStereoInputs& inputs, std::span<const ChiralTag> drawn,
                       std::size_t a, std::span<const std::int32_t> entries,
                       EmissionScratch& scratch) {
  const model::TopologyBlock& topology = *inputs.topology;
  const ChiralTag tag = topology.atoms[a].body.chiral_tag;
  if (tag != ChiralTag::TetrahedralCw && tag != ChiralTag::TetrahedralCcw) return false;
  const bool flipped = scratch.atom_parity_flips[a] == 1;
  const bool written_ccw = (tag == ChiralTag::TetrahedralCcw) != flipped;
  // Enhanced stereo groups orient their members themselves.
  if (written_ccw || !topology.stereo_groups.empty()) return false;
  std::vector<std::uint64_t> group{a};
  for (const std::int32_t v : entries) {
    const std::int64_t wide = v;
    const std::int64_t n = (wide < 0 ? -wide : wide) - 1;
    if (n < 0 || static_cast<std::uint64_t>(n) >= topology.atoms.size()) return false;
    group.push_back(static_cast<std::uint64_t>(n));
  }
  return !ring_stereo_group_is_invertible(topology, *inputs.valences, drawn, group,
                                          &scratch.ring_mirror);
}

std::expected<void, WriterError> apply_ring_stereo(const StackStereoInputs& inputs,
                                                   std::span<const ChiralTag> drawn, std::size_t a,
                                                   const model::PropertyValue& value,
                                                   EmissionScratch& scratch) {
  model::TopologyBlock& topology = *inputs.topology;
  const auto* entries = value.if_int_vector();
  if (scratch.ring_stereo_chem_adjusted[a] == 0) {
    const bool keep = entries != nullptr && keeps_drawn_sense(inputs, drawn, a, *entries, scratch);
    topology.atoms[a].body.chiral_tag = keep ? ChiralTag::TetrahedralCw : ChiralTag::TetrahedralCcw;
    scratch.ring_stereo_chem_adjusted[a] = 1;
  }
  if (entries == nullptr) {
    return std::unexpected(
        property_kind_error(model::PropertyValueError(model::PropertyValueKind::IntVector, value.kind())));
  }
  for (const std::int32_t v : *entries) {
    if (v == 0) {
      return std::unexpected(writer_canonical_invariant_error("invalid source ring stereo neighbor index"));
    }
    const std::uint64_t n = static_cast<std::uint64_t>(v < 0 ? -static_cast<std::int64_t>(v) : v) - 1;
    if (n >= topology.atoms.size()) {
      return std::unexpected(traversal_state_index_error("ringStereoChemAdjusted", n, topology.atoms.size()));
    }
    if (scratch.ring_stereo_chem_adjusted[n] != 0 ||
        scratch.atom_visit_orders[a] >= scratch.atom_visit_orders[n]) {
      continue;
    }
    topology.atoms[n].body.chiral_tag = topology.atoms[a].body.chiral_tag;
    if (v < 0) {
      if (auto ok = invert(topology.atoms[n]); !ok) return ok;
    }
    if (scratch.atom_parity_flips[a] != scratch.atom_parity_flips[n]) {
      if (auto ok = invert(topology.atoms[n]); !ok) return ok;
    }
    scratch.ring_stereo_chem_adjusted[n] = 1;
  }
  return {};
}

// The stored properties the stereo step reads of a written centre, found in
// one walk over the atom's store rather than a lookup each.
struct CentreProperties {
  bool broken_chirality = false;
  const model::PropertyValue* ring_stereo_atoms = nullptr;
  const model::PropertyValue* stereo_group = nullptr;
};

constexpr std::string_view kCentreBrokenKey = "_brokenChirality";
constexpr std::string_view kCentreRingStereoKey = "_ringStereoAtoms";
constexpr std::string_view kCentreGroupKey = "_stereoGroup";

CentreProperties centre_properties(const model::PropertyStore& props) {
  static const std::uint64_t broken_prefix = model::text_prefix(kCentreBrokenKey);
  static const std::uint64_t ring_prefix = model::text_prefix(kCentreRingStereoKey);
  static const std::uint64_t group_prefix = model::text_prefix(kCentreGroupKey);
  CentreProperties found;
  // Keys of a store are distinct, so each is met at most once.
  for (const auto& [key, value] : props.pairs()) {
    if (key.equals(kCentreBrokenKey, broken_prefix)) {
      found.broken_chirality = true;
    } else if (key.equals(kCentreRingStereoKey, ring_prefix)) {
      found.ring_stereo_atoms = &value;
    } else if (key.equals(kCentreGroupKey, group_prefix)) {
      found.stereo_group = &value;
    }
  }
  return found;
}

// The group of centre `a`: the canonical map's, else the one `stored` names.
std::expected<std::optional<std::uint64_t>, WriterError> stereo_group_of(const StackStereoInputs& inputs,
                                                                         std::size_t a,
                                                                         const model::PropertyValue* stored) {
  if (inputs.group_map != nullptr) {
    if (const auto found = inputs.group_map->find(a); found != inputs.group_map->end()) return found->second;
  }
  if (stored == nullptr) return std::nullopt;
  const auto parsed = core::property_value_as_u64(*stored);
  if (!parsed) return std::unexpected(writer_ulong_error(parsed.error()));
  return *parsed;
}

// Turns centre `a`, whose tag is set, to the text order. Out of line, so
// that the walk over the stack, most of whose elements are no centre, holds
// its few values in registers.
[[gnu::noinline]] std::expected<void, WriterError> apply_centre_stereo(const StackStereoInputs& inputs,
                                                                       std::span<const ChiralTag> drawn,
                                                                       std::size_t a,
                                                                       EmissionScratch& scratch) {
  model::TopologyBlock& topology = *inputs.topology;
  model::Atom& atom = topology.atoms[a];
  const CentreProperties stored = centre_properties(atom.body.props);
  if (stored.broken_chirality) return {};
  if (stored.ring_stereo_atoms != nullptr) {
    const model::PropertyValue value = *stored.ring_stereo_atoms;
    return apply_ring_stereo(inputs, drawn, a, value, scratch);
  }
  const auto group = stereo_group_of(inputs, a, stored.stereo_group);
  if (!group) return std::unexpected(group.error());
  if (*group && **group < topology.stereo_groups.size()) {
    const bool invert_self = atom.body.chiral_tag == ChiralTag::TetrahedralCw;
    if (!invert_self && scratch.atom_parity_flips[a] != 1) return {};
    if (invert_self) {
      if (auto ok = invert(atom); !ok) return ok;
    }
    const std::vector<model::AtomId> members = topology.stereo_groups[**group].atoms;
    for (const model::AtomId member : members) {
      if (member.index() >= topology.atoms.size()) {
        return std::unexpected(
            traversal_state_index_error("stereoGroupAtom", member.index(), topology.atoms.size()));
      }
      if (member.index() == a) continue;
      if (auto ok = invert(topology.atoms[member.index()]); !ok) return ok;
      // A ring stereo member not yet written takes its tag from its
      // relations later on: they must follow the inversion.
      if (auto ok = core::invert_ring_stereo_relations(topology, member.index()); !ok) {
        return std::unexpected(atom_property_error(ok.error()));
      }
    }
    return {};
  }
  const ChiralTag tag = atom.body.chiral_tag;
  if (tag == ChiralTag::TetrahedralCw || tag == ChiralTag::TetrahedralCcw) {
    if (scratch.atom_parity_flips[a] == 1) {
      if (auto ok = invert(atom); !ok) return ok;
    }
  } else if (scratch.atom_permutations[a] != 0) {
    if (auto ok = set_atom_chiral_permutation(atom, scratch.atom_permutations[a]); !ok) {
      return std::unexpected(atom_property_error(ok.error()));
    }
  }
  return {};
}

// `component`, when given, lists the atoms of the connected component the
// stack writes: the ring stereo step reads the drawn tags of the written
// atoms' component alone, so only those are taken (taking every atom's for
// each component of a molecule of many would cost the whole molecule each
// time). Absent, every atom's tag is taken.
std::expected<void, WriterError> apply_stereo(const StackStereoInputs& inputs,
                                              std::optional<std::span<const std::uint64_t>> component,
                                              EmissionScratch& scratch) {
  model::TopologyBlock& topology = *inputs.topology;
  // The tags as drawn, before any is turned to output order, in the call's
  // row, which keeps its room from component to component; the entries of
  // atoms outside the component are not read.
  std::vector<ChiralTag>& drawn = scratch.drawn_tags;
  if (drawn.size() != topology.atoms.size()) drawn.resize(topology.atoms.size());
  ChiralTag* const tags = drawn.data();
  if (component) {
    for (const std::uint64_t a : *component) tags[a] = topology.atoms[a].body.chiral_tag;
  } else {
    for (std::size_t a = 0; a < topology.atoms.size(); ++a) tags[a] = topology.atoms[a].body.chiral_tag;
  }
  for (const StackElement& element : *inputs.stack) {
    if (element.kind != StackElementKind::Atom) continue;
    const std::size_t a = element.index;
    if (topology.atoms[a].body.chiral_tag == ChiralTag::Unspecified) continue;
    if (auto ok = apply_centre_stereo(inputs, drawn, a, scratch); !ok) return ok;
  }
  return {};
}

// `atoms` are the written atoms; `drawn_atoms` as apply_stereo's component.
std::expected<void, WriterError> prepare(const StackStereoInputs& inputs, std::span<const std::uint64_t> atoms,
                                         std::optional<std::span<const std::uint64_t>> drawn_atoms,
                                         EmissionScratch& scratch) {
  const TraversalStack& stack = *inputs.stack;
  if (stack.empty() || stack.front().kind != StackElementKind::Atom) {
    return std::unexpected(
        writer_canonical_invariant_error("Empty or corrupted stack. First element should be an atom."));
  }
  if (inputs.isomeric_smiles) {
    if (auto ok = output_parity(inputs, atoms, scratch); !ok) return ok;
  }
  if (auto ok = record_visit_orders(*inputs.topology, stack, scratch); !ok) return ok;
  // Nearly every component states no double-bond stereo: its bonds then
  // only lose their stereo and directions, without the direction search.
  const bool plain = clear_stereo_of_plain_stack(*inputs.topology, stack, scratch);
  if (!plain) {
    assign_stack_bond_directions(*inputs.topology, stack, scratch, inputs.traversal_ring_closure_bonds);
  }
  if (inputs.isomeric_smiles) {
    if (auto ok = apply_stereo(inputs, drawn_atoms, scratch); !ok) return ok;
  }
  if (plain) {
    clear_stack_directions(*inputs.topology, stack);
    return {};
  }
  remove_spurious_directions(*inputs.topology, stack, scratch);
  remove_redundant_directions(*inputs.topology, stack, scratch);
  return {};
}

}  // namespace

std::expected<std::int32_t, WriterError> read_chiral_permutation(const model::Atom& atom) {
  std::optional<model::PropertyValue> source;
  if (const model::PropertyValue* stored = atom.body.props.get("_chiralPermutation")) {
    source = *stored;
  } else if (atom.body.chiral_permutation) {
    source = model::PropertyValue::uint32(*atom.body.chiral_permutation);
  }
  if (!source) return 0;
  const auto value = core::property_value_as_i32(*source);
  if (!value) return std::unexpected(writer_int_error(value.error()));
  return *value;
}

std::expected<void, WriterError> prepare_stack_stereo(const StackStereoInputs& inputs,
                                                      std::span<const std::uint64_t> component_atoms,
                                                      EmissionScratch& scratch) {
  return prepare(inputs, component_atoms, component_atoms, scratch);
}

namespace {

// Marks each of `atoms` that has a bond outside `bond_mask` with
// `_brokenChirality`.
std::expected<void, WriterError> mark_broken_chirality(model::TopologyBlock& topology,
                                                       std::span<const std::uint64_t> atoms,
                                                       const std::vector<std::uint8_t>& bond_mask) {
  for (const std::uint64_t a : atoms) {
    for (const auto& entry : model::adjacency_neighbors(topology.adjacency, a)) {
      const std::size_t b = entry.bond.index();
      if (b < bond_mask.size() && bond_mask[b] == 1) continue;
      if (auto ok = topology.atoms[a].body.props.insert(model::PropertyText("_brokenChirality"),
                                                        model::PropertyValue::boolean(true));
          !ok) {
        return std::unexpected(atom_property_error(ok.error()));
      }
      break;
    }
  }
  return {};
}

}  // namespace

std::expected<std::vector<EmissionAtomEntry>, WriterError> prepare_fragment_stack(
    const StackStereoInputs& inputs, std::span<const std::uint8_t> atom_mask,
    const std::vector<std::uint8_t>* bond_mask) {
  model::TopologyBlock& topology = *inputs.topology;
  EmissionScratch scratch = new_emission_scratch(topology.atoms.size(), topology.bonds.size());
  std::vector<std::uint64_t> atoms;
  for (std::size_t a = 0; a < topology.atoms.size() && a < atom_mask.size(); ++a) {
    if (atom_mask[a] != 0) atoms.push_back(a);
  }
  if (bond_mask != nullptr && inputs.isomeric_smiles) {
    if (auto ok = mark_broken_chirality(topology, atoms, *bond_mask); !ok) {
      return std::unexpected(ok.error());
    }
  }
  if (auto ok = prepare(inputs, atoms, std::nullopt, scratch); !ok) return std::unexpected(ok.error());
  return std::vector<EmissionAtomEntry>(topology.atoms.size());
}

FragmentPieceStereo::FragmentPieceStereo(const model::TopologyBlock& topology)
    : scratch_(new_emission_scratch(topology.atoms.size(), topology.bonds.size())),
      table_(topology.atoms.size()) {}

std::expected<std::span<const EmissionAtomEntry>, WriterError> FragmentPieceStereo::prepare_piece(
    const StackStereoInputs& inputs, std::span<const std::uint64_t> piece_atoms,
    std::span<const std::uint64_t> drawn_atoms, const std::vector<std::uint8_t>& bond_mask) {
  if (inputs.isomeric_smiles) {
    if (auto ok = mark_broken_chirality(*inputs.topology, piece_atoms, bond_mask); !ok) {
      return std::unexpected(ok.error());
    }
  }
  if (auto ok = prepare(inputs, piece_atoms, drawn_atoms, scratch_); !ok) {
    return std::unexpected(ok.error());
  }
  return std::span<const EmissionAtomEntry>(table_);
}

void FragmentPieceStereo::clear_piece(const model::TopologyBlock& topology,
                                      std::span<const std::uint64_t> piece_atoms) {
  clear_emission_rows(topology, piece_atoms, scratch_);
}

}  // namespace tarvex::smiles
