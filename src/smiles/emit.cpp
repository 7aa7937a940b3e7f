/*
 * Writes a component's traversal stack as SMILES text in one forward pass, and supplies the work
 * rows and cycle flags used around that step. Stack elements are handled strictly in order: atoms
 * and bonds become tokens or symbols, branches become parentheses, and ring numbers are mapped to
 * printed labels. Those labels depend on which rings are open at that point, so they can differ
 * from the traversal's numbers. The label rows belong to the thread and are emptied at the start
 * of each emission, while the scratch rows must be sized for the molecule before single components
 * are cleared from them.
 */
#include "smiles/emit.hpp"

#include "smiles/ring_numbers.hpp"

#include <algorithm>
#include <limits>

#include "base/thread_rows.hpp"

namespace tarvex::smiles {
namespace {

// The ring-label rows of one emission, kept with the thread so that writing
// a component allocates nothing for them once the thread has written one.
struct RingLabelRows {
  // The label of each open ring-closure number (0: not open).
  std::vector<std::uint32_t> label_of_number;
  RingNumberPool labels;
  // Ring numbers, not labels, that have closed since the last atom was begun.
  std::vector<std::uint32_t> pending_release;
  void release_large_rows() { release_if_large(label_of_number, pending_release); }
};

using model::BondDirection;
using model::BondOrder;

// Label 7 gives "7", 12 gives "%12" and 123 gives "%(123)". Without the percent sign a reader
// would take 12 as the two labels 1 and 2.
void append_ring_label(std::string& out, std::uint32_t label) {
  if (label >= 100) {
    out.append("%(").append(std::to_string(label)).push_back(')');
  } else if (label >= 10) {
    out.append("%").append(std::to_string(label));
  } else {
    out += static_cast<char>('0' + label);
  }
}

}  // namespace

// Lengths follow the given counts, and clear_emission_rows indexes these lists without a range
// check, so the counts must be those of the topology passed there later.
void reset_emission_scratch(EmissionScratch& scratch, std::size_t atom_count, std::size_t bond_count) {
  scratch.atom_parity_flips.assign(atom_count, 0);
  scratch.atom_permutations.assign(atom_count, 0);
  scratch.atom_visit_orders.assign(atom_count, 0);
  scratch.bond_visit_orders.assign(bond_count, 0);
  scratch.bond_direction_uses.assign(bond_count, 0);
  scratch.atom_direction_uses.assign(atom_count, 0);
  scratch.ring_stereo_chem_adjusted.assign(atom_count, 0);
  scratch.bond_direction_done.assign(bond_count, 0);
}

void clear_emission_rows(const model::TopologyBlock& topology, std::span<const std::uint64_t> atoms,
                         EmissionScratch& scratch) {
  for (const std::uint64_t a : atoms) {
    scratch.atom_parity_flips[a] = 0;
    scratch.atom_permutations[a] = 0;
    scratch.atom_visit_orders[a] = 0;
    scratch.atom_direction_uses[a] = 0;
    scratch.ring_stereo_chem_adjusted[a] = 0;
    // All bonds at a listed atom are cleared, including those that lead to atoms outside the list.
    // A bond between two listed atoms is cleared twice, which does no harm.
    for (const auto& entry : model::adjacency_neighbors(topology.adjacency, a)) {
      const std::size_t b = entry.bond.index();
      scratch.bond_visit_orders[b] = 0;
      scratch.bond_direction_uses[b] = 0;
      scratch.bond_direction_done[b] = 0;
    }
  }
}

EmissionScratch new_emission_scratch(std::size_t atom_count, std::size_t bond_count) {
  EmissionScratch scratch;
  reset_emission_scratch(scratch, atom_count, bond_count);
  return scratch;
}

// A bridge search (discovery times and low links), iterative so that long
// chains cannot exhaust the call stack.
std::vector<std::uint8_t> cycle_bond_flags(const model::TopologyBlock& topology) {
  constexpr std::uint64_t unset = std::numeric_limits<std::uint64_t>::max();
  const std::size_t atom_count = topology.atoms.size();
  const std::size_t bond_count = topology.bonds.size();
  std::vector<std::uint64_t> discovery(atom_count, unset);
  std::vector<std::uint64_t> low(atom_count, unset);
  std::vector<std::uint8_t> bridge(bond_count, 0);
  std::uint64_t timer = 0;
  // The position is kept in the frame so that an atom resumes its neighbour row where it left off
  // once a child is finished. The parent is remembered as a bond; the root has none.
  struct Frame {
    std::size_t atom;
    std::optional<std::size_t> parent_bond;
    std::size_t position = 0;
  };
  for (std::size_t root = 0; root < atom_count; ++root) {
    if (discovery[root] != unset) continue;
    std::vector<Frame> frames;
    discovery[root] = low[root] = timer++;
    frames.push_back({root, std::nullopt, 0});
    while (!frames.empty()) {
      // This reference is dead after any push or pop on the frames, so each use of it must come
      // before them.
      Frame& frame = frames.back();
      const auto row = model::adjacency_neighbors(topology.adjacency, frame.atom);
      if (frame.position == row.size()) {
        // Copied because the pop destroys the frame that is still needed below.
        const Frame done = frame;
        frames.pop_back();
        if (!frames.empty()) {
          const std::size_t parent = frames.back().atom;
          low[parent] = std::min(low[parent], low[done.atom]);
          // Nothing below the child reaches the parent or above by another way, so the bond to it
          // is a bridge. For a triangle 0-1-2 with atom 3 hanging on 2, found in the order 0, 1,
          // 2, 3, low[3] is 3 and discovery[2] is 2, so bond 2-3 is a bridge; low[2] is 0 and
          // discovery[1] is 1, so bond 1-2 is not.
          if (discovery[parent] < low[done.atom]) bridge[*done.parent_bond] = 1;
        }
        continue;
      }
      const auto entry = row[frame.position++];
      const std::size_t bond = entry.bond.index();
      const std::size_t neighbor = entry.neighbor.index();
      // Compared by bond and not by atom, so a second bond between the same two atoms would count
      // as a way back and close a cycle.
      if (frame.parent_bond && *frame.parent_bond == bond) continue;
      if (bond >= bond_count || neighbor >= atom_count) continue;
      if (outside_cycle_graph(topology.bonds[bond].order)) continue;
      if (discovery[neighbor] != unset) {
        // A visited neighbour is a way back up the search tree. One already finished below this
        // atom has a later discovery time and leaves the minimum as it is.
        low[frame.atom] = std::min(low[frame.atom], discovery[neighbor]);
        continue;
      }
      discovery[neighbor] = low[neighbor] = timer++;
      frames.push_back({neighbor, bond, 0});
    }
  }
  std::vector<std::uint8_t> flags(bond_count, 0);
  for (std::size_t b = 0; b < bond_count; ++b) {
    // The conditional applies to the whole "or": either reason gives 0.
    flags[b] = outside_cycle_graph(topology.bonds[b].order) || bridge[b] ? 0 : 1;
  }
  return flags;
}

// The result views a string literal, so it outlives the call. The atom written from matters only
// for dative bonds.
std::string_view bond_symbol(const model::TopologyBlock& topology, const model::Bond& bond,
                             std::size_t from_atom, const SmilesWriteParams& params) {
  const bool explicit_bonds = params.all_bonds_explicit;
  // Whether both ends are aromatic (and not both dummies), read only for the
  // orders whose symbol it decides and only once the bond's own fields leave
  // it open: most bonds are written without looking at their atoms.
  const auto aromatic_ends = [&] {
    // In Kekulé output no bond counts as lying between aromatic ends, so a bond that still has
    // aromatic order is written ":".
    if (params.kekule) return false;
    const model::Atom& begin = topology.atoms[bond.begin.index()];
    const model::Atom& end = topology.atoms[bond.end.index()];
    return begin.body.is_aromatic && end.body.is_aromatic &&
           (begin.atomic_number != 0 || end.atomic_number != 0);
  };
  if (bond.direction != BondDirection::None) {
    const bool slashes = params.isomeric_smiles || explicit_bonds;
    const bool directed = bond.direction == BondDirection::BeginWedge ||
                          bond.direction == BondDirection::BeginDash ||
                          bond.direction == BondDirection::EndDownRight ||
                          bond.direction == BondDirection::EndUpRight ||
                          bond.direction == BondDirection::EitherDouble;
    // An unknown direction is not in this list and falls through to the plain symbol of the order.
    if (directed) {
      const bool down = bond.direction == BondDirection::EndDownRight;
      const bool up = bond.direction == BondDirection::EndUpRight;
      if (bond.order == BondOrder::Single) {
        // The slash follows the stored direction without regard to the atom written from, so
        // directions must already be set for the writing order when the text is made.
        if (down) return slashes ? "\\" : "";
        if (up) return slashes ? "/" : "";
        return explicit_bonds ? "-" : "";
      }
      // An aromatic bond with a wedge, dash or either-double direction gets no slash and goes on
      // to the switch.
      if (bond.order == BondOrder::Aromatic && slashes) {
        if (down) return "\\";
        if (up) return "/";
      }
    }
  }
  switch (bond.order) {
    case BondOrder::Single:
      // The dash is needed between two aromatic atoms joined by a plain single bond, as in
      // biphenyl "c1ccccc1-c1ccccc1", because a bond left out there would be read as aromatic.
      return explicit_bonds || (!bond.is_aromatic && aromatic_ends()) ? "-" : "";
    case BondOrder::Double:
      return bond.is_aromatic && !explicit_bonds && aromatic_ends() ? "" : "=";
    case BondOrder::Triple:
      return "#";
    case BondOrder::Quadruple:
      return "$";
    case BondOrder::Aromatic:
      return !explicit_bonds && aromatic_ends() ? "" : ":";
    case BondOrder::Dative:
      // The arrow points from the bond's begin atom to its end atom, so it is turned round when
      // writing starts at the end.
      return bond.begin.index() == from_atom ? "->" : "<-";
    default:
      // Orders without a case above, hydrogen and zero-order bonds among them, share this symbol.
      return "~";
  }
}

std::expected<std::string, WriterError> emit_stack_text(
    const model::TopologyBlock& topology, std::span<const std::int32_t> explicit_valences,
    std::span<const std::int32_t> implicit_hydrogens, const TraversalStack& stack,
    std::span<const EmissionAtomEntry> atom_table, const SmilesWriteParams& params,
    const std::vector<std::string>* atom_symbols, const std::vector<std::string>* bond_symbols,
    std::optional<bool> no_metal_atoms) {
  std::string out;
  // Most elements of the stack write one or two characters.
  out.reserve(2 * stack.size());
  // The label of each open ring-closure number (0: not open), and the labels
  // in use: a ring that opens is written with the smallest label no open
  // ring holds; a ring that closes frees its label at the next atom.
  const ThreadRows<RingLabelRows> rows;
  std::vector<std::uint32_t>& label_of_number = rows->label_of_number;
  // The thread's rows still hold what the last emission left, and one that ended in an error may
  // have left rings open. Stale entries would make a new ring look like a closing one.
  label_of_number.clear();
  RingNumberPool& labels = rows->labels;
  labels.reset();
  std::vector<std::uint32_t>& pending_release = rows->pending_release;
  pending_release.clear();
  // Nearly every molecule has no metal: its atoms' neighbours need no test.
  const bool bare_neighbours =
      atom_symbols == nullptr && (no_metal_atoms ? *no_metal_atoms : has_no_metal_atoms(topology.atoms));
  // Read once: each character written could otherwise make the loop read
  // the rows' lengths again.
  const std::size_t atom_count = topology.atoms.size();
  const std::span<const model::Bond> bonds = topology.bonds;
  // The shortest of the three lists is the limit, so a single test per atom covers the reads from
  // all of them.
  const std::size_t token_count =
      std::min({atom_table.size(), explicit_valences.size(), implicit_hydrogens.size()});
  for (const StackElement& element : stack) {
    switch (element.kind) {
      case StackElementKind::Atom: {
        // Labels are freed here and not at the closure, so a ring opening at the atom where
        // another closes gets a different label: closing 1 and then opening gives "12", not "11".
        for (const std::uint32_t number : pending_release) {
          // A number can stand in the list twice; the zero set below keeps its label from being
          // given back a second time. It also lets the traversal use the number again for a new
          // ring.
          if (label_of_number[number] != 0) {
            labels.give_back(label_of_number[number]);
            label_of_number[number] = 0;
          }
        }
        pending_release.clear();
        const std::size_t atom = element.index;
        if (atom >= atom_count) {
          return std::unexpected(traversal_state_index_error("atom", atom, atom_count));
        }
        // Given symbols bypass the atom table and the valence rows, so those may be shorter than
        // the atom list in this case.
        if (atom_symbols != nullptr) {
          if (atom >= atom_symbols->size()) {
            return std::unexpected(traversal_state_index_error("atomSymbols", atom, atom_symbols->size()));
          }
          out += (*atom_symbols)[atom];
          break;
        }
        if (atom >= token_count) {
          return std::unexpected(traversal_state_index_error("atom", atom, atom_table.size()));
        }
        if (auto ok = append_atom_token(topology, atom, atom_table[atom], explicit_valences[atom],
                                        implicit_hydrogens[atom], params, out, bare_neighbours);
            !ok) {
          return std::unexpected(ok.error());
        }
        break;
      }
      case StackElementKind::Bond: {
        // Given bond symbols are looked up by index alone, and the incidence test below does not
        // apply to them.
        if (bond_symbols != nullptr) {
          const auto symbol = bond_symbol_at(*bond_symbols, element.index);
          if (!symbol) return std::unexpected(symbol.error());
          out += **symbol;
          break;
        }
        if (element.index >= bonds.size()) {
          return std::unexpected(traversal_state_index_error("bond", element.index, bonds.size()));
        }
        const model::Bond& bond = bonds[element.index];
        // bond_symbol tells the direction of a dative arrow by comparing only the begin atom, so
        // an unrelated atom would pass for the end and yield a wrong arrow.
        if (bond.begin.index() != element.from_atom && bond.end.index() != element.from_atom) {
          return std::unexpected(model_error("bond " + std::to_string(bond.id.value) +
                                             " is not incident to atom " +
                                             std::to_string(element.from_atom)));
        }
        // Most bonds are written as nothing.
        if (const std::string_view symbol = bond_symbol(topology, bond, element.from_atom, params);
            !symbol.empty()) {
          out += symbol;
        }
        break;
      }
      case StackElementKind::Ring: {
        const std::uint32_t number = element.number;
        // This check comes before the resize below, which grows the row to the number given; the
        // capacity bounds that growth.
        if (number == 0 || number > ring_number_capacity) {
          return std::unexpected(traversal_state_index_error("ringNumber", number, ring_number_capacity));
        }
        if (number >= label_of_number.size()) label_of_number.resize(std::size_t{number} + 1, 0);
        std::uint32_t label = label_of_number[number];
        // The first meeting with a number opens the ring and a later one closes it with the same
        // label. If the traversal opens numbers 4 and 9 in turn with no other ring open, they are
        // written 1 and 2.
        if (label != 0) {
          pending_release.push_back(number);
        } else {
          // Never more labels open than ring numbers, which the traversal
          // bounds by the same capacity.
          const std::optional<std::uint32_t> taken = labels.take();
          if (!taken) return std::unexpected(too_many_open_rings_error());
          label = *taken;
          label_of_number[number] = label;
        }
        append_ring_label(out, label);
        break;
      }
      case StackElementKind::BranchOpen:
        out += '(';
        break;
      case StackElementKind::BranchClose:
        out += ')';
        break;
    }
  }
  return out;
}

}  // namespace tarvex::smiles
