/*
 * Turns query graphs and molecules into SMARTS text, with a CX block on request for molecules. A
 * molecule first becomes a query graph in query_graph_from_topology and then shares the path of
 * write_query_graph_smarts: private copy, bare topology, Traversal. Traversal handles one
 * component per round in two passes, adjusts chirality on the copy, appends text and records the
 * atoms and bonds in the order written. molecule_to_smarts hands that record to the CX writer.
 * Failures travel up as SmartsWriteError, and no partial text is returned.
 */
#include "smarts/smarts_write.hpp"

#include <algorithm>
#include <limits>

#include "core/stereo/atropisomer_wedging.hpp"
#include "core/stereo/parser_stereo_order.hpp"
#include "model/query_validation.hpp"
#include "smarts/cx_smarts_write.hpp"
#include "smiles/emit.hpp"
#include "smiles/traversal.hpp"

namespace tarvex::smarts {
namespace {

using model::ChiralTag;

bool tetrahedral(ChiralTag tag) {
  return tag == ChiralTag::TetrahedralCw || tag == ChiralTag::TetrahedralCcw;
}

// These classes carry a permutation number besides the tag, so output_order_stereo rewrites the
// number and leaves the tag alone.
bool permuted(ChiralTag tag) {
  return tag == ChiralTag::SquarePlanar || tag == ChiralTag::TrigonalBipyramidal ||
         tag == ChiralTag::Octahedral;
}

SmartsWriteError traversal_error(smiles::SmilesCodecError error) {
  return SmartsWriteError::CanonicalTraversal{std::move(error)};
}

// The topology the depth-first walk runs on: the graph's rows with their
// orders and directions. Atomic numbers beyond the elements are walked as
// dummy atoms; only connectivity matters here.
std::expected<model::TopologyBlock, SmartsWriteError> walk_topology(const model::QueryGraph& graph) {
  model::TopologyBlock topology;
  topology.atoms.reserve(graph.atoms.size());
  for (const model::QueryAtom& row : graph.atoms) {
    model::Atom atom;
    atom.id = row.id;
    atom.atomic_number = row.non_element ? std::uint8_t{0} : row.atomic_number;
    atom.body.chiral_tag = row.body.chiral_tag;
    atom.body.chiral_permutation = row.body.chiral_permutation;
    atom.body.explicit_hydrogens = row.body.explicit_hydrogens;
    topology.atoms.push_back(std::move(atom));
  }
  topology.bonds.reserve(graph.bonds.size());
  for (const model::QueryBond& row : graph.bonds) {
    model::Bond bond;
    bond.id = row.bond.id;
    bond.begin = row.bond.begin;
    bond.end = row.bond.end;
    bond.order = row.bond.order;
    bond.is_aromatic = row.bond.is_aromatic;
    topology.bonds.push_back(std::move(bond));
  }
  auto adjacency = model::build_adjacency(topology.atoms.size(), topology.bonds);
  if (!adjacency) return std::unexpected(SmartsWriteError::InvalidGraph{adjacency.error().message()});
  topology.adjacency = std::move(*adjacency);
  return topology;
}

// The number of exchanges that turn `from` into `to` (same members).
std::uint32_t swap_count(std::vector<std::uint64_t> from, const std::vector<std::uint64_t>& to) {
  // Works like a selection sort: position by position it fetches the wanted member from further
  // back. From {4,7,9} to {9,4,7} it exchanges 4 with 9, giving {9,7,4}, then 7 with 4, so the
  // result is 2. The caller needs just the parity, which is the same for any sequence of exchanges
  // between the same two orders of distinct members.
  std::uint32_t swaps = 0;
  for (std::size_t i = 0; i < from.size() && i < to.size(); ++i) {
    if (from[i] == to[i]) continue;
    auto it = std::find(from.begin() + static_cast<std::ptrdiff_t>(i) + 1, from.end(), to[i]);
    if (it == from.end()) continue;
    std::iter_swap(from.begin() + static_cast<std::ptrdiff_t>(i), it);
    ++swaps;
  }
  return swaps;
}

// Holds references to the copy, the topology and the params, so these must outlive it. The colours
// and written marks are set up in the constructor and carry over between components, so one object
// serves one run().
class Traversal {
 public:
  Traversal(model::QueryGraph& copy, model::TopologyBlock& topology, const SmartsWriteParams& params)
      : copy_(copy), topology_(topology), params_(params) {
    const std::size_t atoms = copy.atoms.size();
    const std::size_t bonds = copy.bonds.size();
    ring_flags_ = smiles::cycle_bond_flags(topology);
    // There are two colour arrays because both passes cover the same atoms, and the second must
    // not find the marks of the first.
    closure_colors_.assign(atoms, 0);
    stack_colors_.assign(atoms, 0);
    closures_.assign(atoms, {});
    bond_orders_.assign(atoms, {});
    ring_ids_.assign(bonds, {});
    ring_closure_bonds_.assign(bonds, 0);
    ring_numbers_.reset();
    ranks_.resize(atoms);
    for (std::size_t a = 0; a < atoms; ++a) ranks_[a] = static_cast<std::int32_t>(a);
    written_.assign(atoms, 0);
  }

  std::expected<SmartsWriterState, SmartsWriteError> run() {
    SmartsWriterState state;
    // The flag comes from the property on the copy and not from params_, so
    // write_query_graph_smarts has to set it before run().
    const bool iso = copy_.props.contains("_doIsoSmiles");
    std::size_t remaining = copy_.atoms.size();
    bool first_component = true;
    while (remaining > 0) {
      const std::size_t start = start_atom();
      if (auto ok = copy_.atoms[start].body.props.insert(model::PropertyText("_TraversalStartPoint"),
                                                         model::PropertyValue::boolean(true));
          !ok) {
        return std::unexpected(SmartsWriteError::AtomPropertyWrite{start, ok.error()});
      }
      smiles::TraversalInputs inputs;
      inputs.topology = &topology_;
      inputs.marked_rows = &topology_;
      inputs.colors = &closure_colors_;
      inputs.ranks = ranks_;
      inputs.ring_info = ring_flags_;
      inputs.atom_ring_closures = &closures_;
      // This pass has to come first: it finds the bonds that close rings, and the stack pass gets
      // them through the same inputs object. Both use the same start and ranks, so that they walk
      // alike.
      if (auto ok = smiles::find_ring_closure_bonds(inputs, start, std::nullopt); !ok) {
        return std::unexpected(traversal_error(ok.error()));
      }
      // Ring numbers start over for each component, so a number used before the "." can be used
      // again after it.
      ring_numbers_.reset();
      stack_.clear();
      inputs.colors = &stack_colors_;
      smiles::StackPassState pass{&ring_ids_, &ring_numbers_, &stack_, &bond_orders_, &ring_closure_bonds_};
      if (auto ok = smiles::build_traversal_stack(inputs, pass, start, std::nullopt); !ok) {
        return std::unexpected(traversal_error(ok.error()));
      }
      if (stack_.empty() || stack_.front().kind != smiles::StackElementKind::Atom) {
        return std::unexpected(traversal_error(smiles::SmilesCodecError::WriterCanonicalInvariant{
            std::string("Empty or corrupted stack. First element should be an atom.")}));
      }
      // Sits between the stack pass and emit because it needs bond_orders_ from the first and
      // changes the tags that the second writes.
      if (iso) {
        if (auto ok = output_order_stereo(); !ok) return std::unexpected(std::move(ok.error()));
      }
      if (!first_component) state.text += '.';
      first_component = false;
      if (auto ok = emit(state, iso); !ok) return std::unexpected(std::move(ok.error()));
      for (const smiles::StackElement& element : stack_) {
        // An atom counts once however often it appears: remaining is unsigned, and one decrement
        // too many would wrap it and keep the loop going.
        if (element.kind == smiles::StackElementKind::Atom && written_[element.index] == 0) {
          written_[element.index] = 1;
          --remaining;
        }
      }
    }
    return state;
  }

 private:
  // The root when it is not written yet; else the first unwritten atom that
  // is no tetrahedral centre, else the first unwritten atom. Atoms are only
  // ever written, so the search starts past the written atoms that lead.
  std::size_t start_atom() {
    // The index is used unchecked here because write_query_graph_smarts has refused roots beyond
    // the last atom. Once the root is written, later components fall through to the search below.
    if (params_.rooted_at_atom && written_[*params_.rooted_at_atom] == 0) {
      return static_cast<std::size_t>(*params_.rooted_at_atom);
    }
    while (first_unwritten_ < written_.size() && written_[first_unwritten_] != 0) ++first_unwritten_;
    std::optional<std::size_t> lowest;
    for (std::size_t a = first_unwritten_; a < copy_.atoms.size(); ++a) {
      if (written_[a] != 0) continue;
      // With atoms 0 and 1 unwritten and 0 tetrahedral, 0 is remembered and 1 is returned if it is
      // not tetrahedral. If 1 is tetrahedral too and nothing follows, 0 is the start. The
      // dereference at the end holds because run() asks only while unwritten atoms remain.
      if (!lowest) lowest = a;
      if (!tetrahedral(copy_.atoms[a].body.chiral_tag)) return a;
    }
    return *lowest;
  }

  // Chiral tags and permutation numbers relative to the order in which the
  // text names each atom's neighbours; the rules mirror the reader's.
  std::expected<void, SmartsWriteError> output_order_stereo() {
    const std::size_t first = stack_.front().index;
    for (const smiles::StackElement& element : stack_) {
      if (element.kind != smiles::StackElementKind::Atom) continue;
      const std::size_t a = element.index;
      model::QueryAtom& atom = copy_.atoms[a];
      const ChiralTag tag = atom.body.chiral_tag;
      if (!tetrahedral(tag) && !permuted(tag)) continue;
      const auto row = model::adjacency_neighbors(topology_.adjacency, a);
      std::vector<std::uint64_t> stored;
      for (const auto& entry : row) stored.push_back(entry.bond.value);
      std::vector<std::uint64_t> output(bond_orders_[a].begin(), bond_orders_[a].end());
      // Bonds the walk did not list go to the end in storage order, so that each stored bond also
      // has a place in output and the two sequences can be compared.
      for (const std::uint64_t b : stored) {
        if (std::find(output.begin(), output.end(), b) == output.end()) output.push_back(b);
      }
      // An odd number of exchanges mirrors the centre. Stored bonds {0,1,2} written as {1,0,2}
      // take one exchange, so Cw becomes Ccw. If this three-neighbour atom is the first one
      // written, the count rises to 2 and the tag stays.
      if (tetrahedral(tag)) {
        std::uint32_t swaps = swap_count(stored, output);
        // Mirrors the reader: the implicit fourth ligand leads only at the
        // first atom written.
        if (row.size() == 3 && a == first) ++swaps;
        if (swaps % 2 == 1) {
          atom.body.chiral_tag =
              tag == ChiralTag::TetrahedralCw ? ChiralTag::TetrahedralCcw : ChiralTag::TetrahedralCw;
        }
        continue;
      }
      // A missing or zero number is left as it is, so the dereference below has a value to read.
      if (atom.body.chiral_permutation.value_or(0) == 0) continue;
      std::vector<core::StereoOrderSlot> slots(output.begin(), output.end());
      core::grow_stereo_order_slots(slots, tag, a == first);
      auto converted = core::parser_chiral_permutation(*atom.body.chiral_permutation, tag,
                                                       copy_.bonds.size(), stored, slots, false);
      if (!converted) {
        return std::unexpected(traversal_error(
            smiles::SmilesCodecError::WriterParserStereoOrder{errors::AnyError(converted.error())}));
      }
      atom.body.chiral_permutation = *converted;
    }
    return {};
  }

  // Appends to the state instead of replacing it, so the output orders run on across components.
  // They hold positions in the graph's atom and bond lists: a 5 at place 0 of atom_output_order
  // means that atom row 5 was written first.
  std::expected<void, SmartsWriteError> emit(SmartsWriterState& state, bool iso) {
    for (const smiles::StackElement& element : stack_) {
      switch (element.kind) {
        case smiles::StackElementKind::Atom: {
          if (element.index >= copy_.atoms.size()) {
            return std::unexpected(SmartsWriteError::FragmentAtomOutOfRange{element.index});
          }
          model::QueryAtom& atom = copy_.atoms[element.index];
          bool chirality_written = false;
          auto text = write_atom_query_smarts(atom, params_, chirality_written, iso);
          if (!text) return std::unexpected(std::move(text.error()));
          // The atom writer reports through the flag whether it wrote a chirality mark, and the
          // note goes onto the copy's atom.
          if (chirality_written) {
            if (auto ok = atom.body.props.insert(model::PropertyText("_qatomHasStereoSet"),
                                                 model::PropertyValue::int32(1));
                !ok) {
              return std::unexpected(SmartsWriteError::AtomPropertyWrite{element.index, ok.error()});
            }
          }
          state.text += *text;
          state.atom_output_order.push_back(element.index);
          break;
        }
        case smiles::StackElementKind::Bond: {
          if (element.index >= copy_.bonds.size()) {
            return std::unexpected(SmartsWriteError::FragmentBondOutOfRange{element.index});
          }
          auto text = write_bond_query_smarts(copy_.bonds[element.index], params_, element.from_atom);
          if (!text) return std::unexpected(std::move(text.error()));
          state.text += *text;
          state.bond_output_order.push_back(element.index);
          break;
        }
        case smiles::StackElementKind::Ring:
          // Ring 7 is written "7" and ring 12 "%12"; without the percent sign a reader would take
          // 12 as the two ring closures 1 and 2.
          if (element.number > 9) state.text += '%';
          state.text += std::to_string(element.number);
          break;
        case smiles::StackElementKind::BranchOpen:
          state.text += '(';
          break;
        case smiles::StackElementKind::BranchClose:
          state.text += ')';
          break;
      }
    }
    return {};
  }

  model::QueryGraph& copy_;
  model::TopologyBlock& topology_;
  const SmartsWriteParams& params_;
  std::vector<std::uint8_t> ring_flags_;
  std::vector<std::uint8_t> closure_colors_;
  std::vector<std::uint8_t> stack_colors_;
  std::vector<std::vector<std::size_t>> closures_;
  std::vector<std::vector<std::size_t>> bond_orders_;
  std::vector<smiles::RingIdRecord> ring_ids_;
  std::vector<std::uint8_t> ring_closure_bonds_;
  smiles::RingNumberPool ring_numbers_;
  std::vector<std::int32_t> ranks_;
  std::vector<std::uint8_t> written_;
  // No atom below it is unwritten.
  std::size_t first_unwritten_ = 0;
  smiles::TraversalStack stack_;
};

std::vector<std::int32_t> as_int_vector(const std::vector<std::uint64_t>& order) {
  return std::vector<std::int32_t>(order.begin(), order.end());
}

}  // namespace

std::expected<SmartsWriterState, SmartsWriteError> write_query_graph_smarts(
    const model::QueryGraph& graph, const SmartsWriteParams& params) {
  const std::size_t atom_count = graph.atoms.size();
  // The empty graph returns before the root is checked, so a root given with it is no error.
  if (atom_count == 0) return SmartsWriterState{};
  if (params.rooted_at_atom && *params.rooted_at_atom >= atom_count) {
    return std::unexpected(SmartsWriteError::RootedAtomOutOfRange{*params.rooted_at_atom});
  }
  if (atom_count > std::numeric_limits<std::uint32_t>::max()) {
    return std::unexpected(SmartsWriteError::SourceAtomCount{atom_count});
  }
  // run() flips chiral tags and adds properties, so it works on a copy and the caller's graph
  // stays as it was.
  model::QueryGraph copy = model::copy_query_graph(graph, false);
  if (params.isomeric_smiles) {
    if (auto ok = copy.props.insert(model::PropertyText("_doIsoSmiles"), model::PropertyValue::boolean(true));
        !ok) {
      return std::unexpected(SmartsWriteError::MoleculePropertyWrite{ok.error()});
    }
  }
  // Built before the walk, so the topology keeps the stored chiral tags while run() rewrites those
  // in the copy.
  auto topology = walk_topology(copy);
  if (!topology) return std::unexpected(std::move(topology.error()));
  auto state = Traversal(copy, *topology, params).run();
  if (!state) return state;
  if (!model::add_computed_prop_entry(copy.props, model::PropertyText("_smilesAtomOutputOrder"),
                                      model::PropertyValue::int_vector(as_int_vector(state->atom_output_order))) ||
      !model::add_computed_prop_entry(copy.props, model::PropertyText("_smilesBondOutputOrder"),
                                      model::PropertyValue::int_vector(as_int_vector(state->bond_output_order)))) {
    return std::unexpected(SmartsWriteError::MoleculePropertyWrite{
        model::PropertyStoreError(model::PropertyStoreError::EmptyKey{})});
  }
  state->properties = std::move(copy.props);
  return state;
}

std::expected<std::string, SmartsWriteError> query_graph_to_smarts(const model::QueryGraph& graph,
                                                                   const SmartsWriteParams& params) {
  auto state = write_query_graph_smarts(graph, params);
  if (!state) return std::unexpected(std::move(state.error()));
  return std::move(state->text);
}

model::QueryBond query_bond_row(model::Bond bond,
                                model::BondPredicate (*derived)(model::BondOrder)) {
  model::QueryBond row;
  // The predicate is copied out of the bond before the bond is moved into the row; after the move
  // bond.query could no longer be relied on.
  if (bond.query) {
    row.predicate = bond.query->predicate;
    row.predicate_origin = model::PredicateOrigin::Explicit;
  } else {
    row.predicate = derived(bond.order);
    row.predicate_origin = model::PredicateOrigin::CarrierDerived;
  }
  row.bond = std::move(bond);
  return row;
}

// Takes the topology by value and moves its parts into the graph, so a caller that still needs it
// passes a copy. The order of steps counts: rows, conformers, properties and stereo groups are in
// place before validate_query_graph, and the conformer order and substance groups are added to a
// graph that has passed.
std::expected<model::QueryGraph, SmartsWriteError> query_graph_from_topology(
    model::TopologyBlock topology, const model::CoordinateBlock* coordinates,
    const model::MoleculeProperties& properties) {
  model::QueryGraph graph;
  graph.atoms.reserve(topology.atoms.size());
  for (model::Atom& atom : topology.atoms) {
    model::QueryAtom row;
    row.id = atom.id;
    row.atomic_number = atom.atomic_number;
    row.body = std::move(atom.body);
    row.predicate = model::AtomPredicate::of(model::AtomicNumberLeaf{atom.atomic_number});
    row.predicate_origin = model::PredicateOrigin::CarrierDerived;
    graph.atoms.push_back(std::move(row));
  }
  graph.bonds.reserve(topology.bonds.size());
  const auto order_leaf = [](model::BondOrder order) {
    return model::BondPredicate::of(model::BondOrderLeaf{order});
  };
  for (model::Bond& bond : topology.bonds) {
    model::QueryBond row = query_bond_row(std::move(bond), order_leaf);
    // The row's predicate now holds the query, so the bond's own copy is dropped, whereas
    // query_bond_row by itself leaves both.
    row.bond.query.reset();
    // Endpoints are positions in graph.atoms: with 3 atoms, 0 to 2 pass and 3 is refused. The
    // error names the bond by its id.
    if (row.bond.begin.value >= graph.atoms.size() || row.bond.end.value >= graph.atoms.size()) {
      return std::unexpected(SmartsWriteError::CxComposition{
          model::QueryGraphError(model::QueryGraphError::InvalidBondEndpoint{row.bond.id.value})});
    }
    graph.bonds.push_back(std::move(row));
  }
  if (coordinates != nullptr) {
    graph.conformers.conformers_2d = coordinates->conformers_2d;
    graph.conformers.conformers_3d = coordinates->conformers_3d;
    graph.conformers.source_coordinate_dim = coordinates->source_coordinate_dim;
  }
  model::copy_property_store(graph.props, properties.props, false);
  graph.stereo_groups = std::move(topology.stereo_groups);
  if (auto ok = model::validate_query_graph(graph); !ok) {
    return std::unexpected(SmartsWriteError::CxComposition{ok.error()});
  }
  if (coordinates != nullptr && coordinates->source_conformer_order) {
    const auto& order = *coordinates->source_conformer_order;
    // Entries other than kConformerOrder3D count as 2D. An order of one 2D and two 3D entries
    // gives threes 2 and twos 1, and the graph must then hold exactly one 2D and two 3D
    // conformers. Otherwise the order could not be mapped onto the conformers, and the call fails.
    const auto threes = static_cast<std::size_t>(std::count(order.begin(), order.end(), model::kConformerOrder3D));
    const std::size_t twos = order.size() - threes;
    if (twos != graph.conformers.conformers_2d.size() || threes != graph.conformers.conformers_3d.size()) {
      return std::unexpected(SmartsWriteError::CxComposition{model::QueryGraphError::CoordinateValidation{
          model::CoordinateBlockError::SourceConformerOrder{twos, threes,
                                                            graph.conformers.conformers_2d.size(),
                                                            graph.conformers.conformers_3d.size()}}});
    }
    graph.conformers.source_conformer_order = order;
  }
  if (auto ok = model::set_substance_groups(graph, std::move(topology.substance_groups)); !ok) {
    return std::unexpected(SmartsWriteError::CxComposition{ok.error()});
  }
  return graph;
}

std::expected<std::string, SmartsWriteError> molecule_to_smarts(
    const model::TopologyBlock& topology, const model::CoordinateBlock& coordinates,
    const model::MoleculeProperties& properties, const SmartsWriteParams& params, bool cx) {
  if (topology.atoms.empty()) return std::string();
  if (params.rooted_at_atom && *params.rooted_at_atom >= topology.atoms.size()) {
    return std::unexpected(SmartsWriteError::RootedAtomOutOfRange{*params.rooted_at_atom});
  }
  // This first graph carries no coordinates, since it serves the SMARTS text alone. The topology
  // is copied into the call because the CX part below needs it again.
  auto graph = query_graph_from_topology(topology, nullptr, properties);
  if (!graph) return std::unexpected(std::move(graph.error()));
  SmartsWriteParams own = params;
  if (cx) own.include_dative_bonds = false;
  auto state = write_query_graph_smarts(*graph, own);
  if (!state) {
    // A failed atom map number is reported as a failed atom property under the key
    // "molAtomMapNumber", with or without a CX block; other errors pass unchanged.
    if (const auto* map = state.error().get_if<SmartsWriteError::AtomMapInt>()) {
      return std::unexpected(SmartsWriteError::CxAtomPropertyInt{map->atom, "molAtomMapNumber", map->source});
    }
    return std::unexpected(std::move(state.error()));
  }
  if (!cx || state->text.empty()) return std::move(state->text);
  // The atropisomer wedging reads cached implicit-hydrogen counts, which a
  // molecule keeps outside its rows: the lowered copy gets them.
  model::TopologyBlock filled = topology;
  if (auto caches = core::fill_axis_valence_caches(filled); !caches) {
    return std::unexpected(SmartsWriteError::CxWedge{
        errors::AtropisomerError(errors::AtropisomerError::Valence{std::move(caches.error())})});
  }
  // The second graph is lowered from the same atoms and bonds in the same order, so the output
  // orders recorded by the first walk are valid positions in it too.
  auto with_coordinates = query_graph_from_topology(std::move(filled), &coordinates, properties);
  if (!with_coordinates) return std::unexpected(std::move(with_coordinates.error()));
  auto block = write_query_graph_cxsmarts(*with_coordinates, state->atom_output_order,
                                          state->bond_output_order, kCxAllFields);
  if (!block) return std::unexpected(std::move(block.error()));
  // An empty block adds nothing, not even the blank. Otherwise one blank joins the two parts, and
  // the first blank is where the parser splits the pattern from the CX block.
  if (block->empty()) return std::move(state->text);
  return state->text + " " + *block;
}

}  // namespace tarvex::smarts
