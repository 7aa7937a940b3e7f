/*
 * Assembles the parser's parallel arrays into a QueryGraph, then restates stereo tags against the
 * stored bond order. Assembly checks array sizes, atom ids and bond ends before model validation
 * runs; it moves atoms and bond predicates out of the carrier but leaves the arrays the second
 * stage reads: implicit flags, ring closures and component starts. Both stages share the carrier's
 * atom and bond indices, so nothing may reorder the graph between them. Malformed input comes back
 * as an error value, while a failed insert of a fixed property key goes to broken_invariant.
 */
#include "smarts/smarts_chirality.hpp"

#include <algorithm>
#include <optional>

#include "core/stereo/parser_stereo_order.hpp"
#include "model/invariant.hpp"
#include "model/query_validation.hpp"
#include "smarts/query_adjacency.hpp"
#include "smiles/ring_closures.hpp"

namespace tarvex::smarts {
namespace {

using model::ChiralTag;

SmartsParseError carrier_error(std::string text) {
  return SmartsParseError::ParserCarrier{errors::ParsedPropertyError::Model{std::move(text)}};
}

// Largest permutation number the caller accepts for a tag; 0 passes for all of them. A tag outside
// the list gets 0, so a positive number on it is rejected. For square-planar, 3 passes and 4
// becomes an error.
std::uint32_t highest_permutation(ChiralTag tag) {
  switch (tag) {
    case ChiralTag::Tetrahedral:
    case ChiralTag::Allene: return 2;
    case ChiralTag::SquarePlanar: return 3;
    case ChiralTag::TrigonalBipyramidal: return 20;
    case ChiralTag::Octahedral: return 30;
    default: return 0;
  }
}

// The bonds of `atom` as the text names them; `closures` are its ring-closure
// bonds in the order written.
std::expected<std::vector<std::uint64_t>, std::string> smiles_bond_order(
    std::uint64_t atom, std::span<const model::QueryBond> bonds,
    std::span<const QueryNeighbor> row, std::span<const std::uint64_t> closures) {
  // Ring-closure bonds go to written_bond_order in a list of their own, so they are left out of
  // the chain. With row bonds 2, 4, 6 and closure 4, the chain holds 2 and 6.
  std::vector<smiles::ChainBond> chain;
  chain.reserve(row.size());
  for (const QueryNeighbor& n : row) {
    if (std::find(closures.begin(), closures.end(), n.bond) != closures.end()) continue;
    chain.push_back(smiles::ChainBond{n.atom, n.bond});
  }
  std::vector<std::uint64_t> order = smiles::written_bond_order(atom, std::move(chain), closures);
  // Closure numbers come straight from the carrier, so each entry is range-checked before its bond
  // ends are read. A bond that does not touch the atom ends in an error text, which the caller
  // wraps.
  for (const std::uint64_t b : order) {
    if (b >= bonds.size() || (bonds[b].bond.begin.value != atom && bonds[b].bond.end.value != atom)) {
      return std::unexpected(std::string("SMILES bond ordering contains a non-incident bond"));
    }
  }
  return order;
}

}  // namespace

std::string model_error_to_string(const Error& error) { return error.message(); }

std::expected<model::QueryGraph, SmartsParseError> query_graph_from_carrier(
    QueryGraphCarrier& carrier, bool bookkeeping) {
  // The predicate array sets the expected length; the assembly loop indexes the other five arrays
  // with the same k and checks no further.
  const std::size_t bond_count = carrier.bond_predicates.size();
  const bool aligned = carrier.bond_orders.size() == bond_count &&
                       carrier.bond_directions.size() == bond_count &&
                       carrier.bond_source_numbers.size() == bond_count &&
                       carrier.bond_implicit.size() == bond_count &&
                       carrier.bond_ends.size() == bond_count;
  // An atom's id must equal its position, because bond ends serve both as ids and as indexes into
  // the atom array.
  bool ids = true;
  for (std::size_t a = 0; a < carrier.atoms.size(); ++a) {
    if (carrier.atoms[a].id.value != a) ids = false;
  }
  if (!aligned || !ids) {
    return std::unexpected(
        SmartsParseError::Parse{std::string("SMARTS parser state has misaligned graph arrays")});
  }
  model::QueryGraph graph;
  // From here the carrier has lost its atoms, so a later error return leaves it unfit for a second
  // call. The atom count is taken from the graph for the same reason.
  graph.atoms = std::move(carrier.atoms);
  graph.bonds.reserve(bond_count);
  const std::size_t atom_count = graph.atoms.size();
  for (std::size_t k = 0; k < bond_count; ++k) {
    const auto [begin, end] = carrier.bond_ends[k];
    if (begin >= atom_count || end >= atom_count) {
      return std::unexpected(SmartsParseError::Parse{
          "SMARTS bond " + std::to_string(k) + " references an atom outside the graph"});
    }
    model::QueryBond row;
    row.bond.id = model::BondId(k);
    row.bond.begin = model::AtomId(begin);
    row.bond.end = model::AtomId(end);
    row.bond.order = carrier.bond_orders[k];
    row.bond.direction = carrier.bond_directions[k];
    row.predicate = std::move(carrier.bond_predicates[k]);
    if (bookkeeping) {
      constexpr std::string_view fault = "the internal CXSMARTS bond-index property key is non-empty";
      if (!row.bond.properties.insert(
              model::PropertyText("_cxsmilesBondIdx"),
              model::PropertyValue::uint32(static_cast<std::uint32_t>(carrier.bond_source_numbers[k])))) {
        model::broken_invariant(fault);
      }
      if (carrier.bond_implicit[k] != 0 &&
          !row.bond.properties.insert(model::PropertyText("_unspecifiedOrder"),
                                      model::PropertyValue::int32(1))) {
        model::broken_invariant(fault);
      }
    }
    graph.bonds.push_back(std::move(row));
  }
  if (bookkeeping) {
    constexpr std::string_view start_fault = "the internal source-start property key is non-empty";
    // The array may be shorter than the atom list; atoms beyond its end count as no start. Any
    // nonzero value marks a start, and 2 also registers the key as computed.
    for (std::size_t a = 0; a < carrier.component_starts.size() && a < atom_count; ++a) {
      if (carrier.component_starts[a] == 0) continue;
      model::PropertyStore& props = graph.atoms[a].body.props;
      if (carrier.component_starts[a] == 2 && !model::add_computed_prop_key(props, "_SmilesStart")) {
        model::broken_invariant(start_fault);
      }
      if (!props.insert(model::PropertyText("_SmilesStart"), model::PropertyValue::int32(1))) {
        model::broken_invariant(start_fault);
      }
    }
    for (std::size_t a = 0; a < carrier.ring_closures.size() && a < atom_count; ++a) {
      if (carrier.ring_closures[a].empty()) continue;
      // The list is not moved out, because the chirality step reads it again after assembly.
      if (!graph.atoms[a].body.props.insert(model::PropertyText("_RingClosures"),
                                            model::PropertyValue::int_vector(carrier.ring_closures[a]))) {
        model::broken_invariant("the internal ring-closure property key is non-empty");
      }
    }
  }
  // Validation sees tags and implicit bond orders as the grammar left them; both are settled
  // later, in adjust_parsed_chirality.
  if (auto ok = model::validate_query_graph(graph); !ok) {
    return std::unexpected(SmartsParseError::Parse{model_error_to_string(ok.error())});
  }
  return graph;
}

std::expected<model::QueryGraph, SmartsParseError> adjust_parsed_chirality(
    QueryGraphCarrier carrier, bool bookkeeping) {
  // The carrier is passed by reference so that its remaining arrays survive the call. Atoms must
  // be read through the graph from now on.
  auto assembled = query_graph_from_carrier(carrier, bookkeeping);
  if (!assembled) return assembled;
  model::QueryGraph& graph = *assembled;
  const std::size_t atom_count = graph.atoms.size();

  bool any_stereo = false;
  for (model::QueryAtom& atom : graph.atoms) {
    const ChiralTag tag = atom.body.chiral_tag;
    if (tag != ChiralTag::Unspecified) any_stereo = true;
    // This relies on the enumerator order of ChiralTag: tags before Tetrahedral, like atoms
    // without a number, skip the range check.
    if (static_cast<std::uint64_t>(tag) < static_cast<std::uint64_t>(ChiralTag::Tetrahedral) ||
        !atom.body.chiral_permutation) {
      continue;
    }
    const std::uint32_t number = *atom.body.chiral_permutation;
    if (number > highest_permutation(tag)) {
      return std::unexpected(SmartsParseError::Parse{"Invalid chiral specification on atom " +
                                                     std::to_string(atom.id.value)});
    }
    // The general tetrahedral class becomes one of the two parity tags, which the swap count below
    // can flip. Numbers 0 and 1 give counter-clockwise and 2 gives clockwise; the number is then
    // dropped, as the tag carries it.
    if (tag == ChiralTag::Tetrahedral) {
      atom.body.chiral_permutation.reset();
      atom.body.chiral_tag = number <= 1 ? ChiralTag::TetrahedralCcw : ChiralTag::TetrahedralCw;
    }
  }

  // This has to run before the early return, since graphs without stereo need their implicit
  // orders too. Bond k of the graph is entry k of the carrier.
  for (std::size_t k = 0; k < graph.bonds.size(); ++k) {
    model::QueryBond& row = graph.bonds[k];
    if (carrier.bond_implicit[k] == 0) continue;
    const bool aromatic = graph.atoms[row.bond.begin.index()].body.is_aromatic &&
                          graph.atoms[row.bond.end.index()].body.is_aromatic;
    row.bond.order = aromatic ? model::BondOrder::Aromatic : model::BondOrder::Single;
    row.bond.is_aromatic = aromatic;
  }
  if (!any_stereo) return assembled;

  // Every atom is read before any is written back.
  std::vector<std::vector<std::uint64_t>> closures(atom_count);
  for (std::size_t a = 0; a < atom_count && a < carrier.ring_closures.size(); ++a) {
    for (const std::int32_t entry : carrier.ring_closures[a]) {
      // A negative entry would turn into a huge index in the unsigned cast, so it is rejected
      // first. Graphs without a chiral tag return before this check.
      if (entry < 0) {
        return std::unexpected(
            carrier_error("query ring closure remained unresolved during chirality adjustment"));
      }
      closures[a].push_back(static_cast<std::uint64_t>(entry));
    }
  }

  const QueryAdjacency adjacency = build_query_adjacency(graph);
  struct NewStereo {
    ChiralTag tag;
    std::optional<std::uint32_t> permutation;
  };
  std::vector<NewStereo> updates(atom_count);
  for (std::size_t a = 0; a < atom_count; ++a) {
    model::QueryAtom& atom = graph.atoms[a];
    const ChiralTag tag = atom.body.chiral_tag;
    // Starts as a copy of the atom's present values, because the last loop writes back every
    // entry, including those of atoms skipped here.
    updates[a] = NewStereo{tag, atom.body.chiral_permutation};
    const bool tetrahedral = tag == ChiralTag::TetrahedralCw || tag == ChiralTag::TetrahedralCcw;
    const bool permuted = tag == ChiralTag::SquarePlanar || tag == ChiralTag::TrigonalBipyramidal ||
                          tag == ChiralTag::Octahedral;
    if (!tetrahedral && !permuted) continue;
    const auto row = adjacency.row(a);
    std::vector<std::uint64_t> stored;
    stored.reserve(row.size());
    for (const QueryNeighbor& n : row) stored.push_back(n.bond);
    auto written = smiles_bond_order(a, graph.bonds, row, closures[a]);
    if (!written) return std::unexpected(carrier_error(std::move(written.error())));
    const bool start = a < carrier.component_starts.size() && carrier.component_starts[a] != 0;
    if (tetrahedral) {
      // Equal sorted lists guarantee that the search in the swap loop finds its bond; without
      // that, the end iterator would be swapped.
      std::vector<std::uint64_t> sorted_a = stored;
      std::vector<std::uint64_t> sorted_b = *written;
      std::sort(sorted_a.begin(), sorted_a.end());
      std::sort(sorted_b.begin(), sorted_b.end());
      if (sorted_a != sorted_b) {
        return std::unexpected(carrier_error("SMILES and storage bond orderings are not permutations"));
      }
      std::uint32_t swaps = 0;
      std::vector<std::uint64_t> work = stored;
      // Each mismatch is repaired by one swap, so the count has the parity of the permutation.
      // Stored 3, 5, 7 and written 5, 7, 3 take two swaps, which keeps the tag; at a start atom
      // with three neighbours the extra one makes three, and the tag flips.
      for (std::size_t i = 0; i < work.size(); ++i) {
        if (work[i] == (*written)[i]) continue;
        auto it = std::find(work.begin() + static_cast<std::ptrdiff_t>(i) + 1, work.end(), (*written)[i]);
        std::iter_swap(work.begin() + static_cast<std::ptrdiff_t>(i), it);
        ++swaps;
      }
      // The implicit fourth ligand of a three-neighbour centre stands where
      // the atom is written: ahead of every neighbour only at a start atom.
      if (row.size() == 3 && start) ++swaps;
      if (swaps % 2 == 1) {
        updates[a].tag =
            tag == ChiralTag::TetrahedralCw ? ChiralTag::TetrahedralCcw : ChiralTag::TetrahedralCw;
      }
      continue;
    }
    std::vector<core::StereoOrderSlot> probe(written->begin(), written->end());
    // The slots start as the written bonds and are grown for the tag's geometry; an atom without
    // neighbours is treated like a start atom. A missing permutation enters the conversion as 0.
    core::grow_stereo_order_slots(probe, tag, start || row.empty());
    auto permutation = core::parser_chiral_permutation(atom.body.chiral_permutation.value_or(0), tag,
                                                       graph.bonds.size(), stored, probe, true);
    if (!permutation) return std::unexpected(carrier_error(permutation.error().message()));
    updates[a].permutation = *permutation;
  }
  for (std::size_t a = 0; a < atom_count; ++a) {
    graph.atoms[a].body.chiral_tag = updates[a].tag;
    graph.atoms[a].body.chiral_permutation = updates[a].permutation;
  }
  return assembled;
}

}  // namespace tarvex::smarts
