#include "smiles/fragment_write.hpp"

#include <algorithm>
#include <utility>

#include "base/interrupt.hpp"
#include "core/aromaticity/kekulize.hpp"
#include "core/canon/canon_ranking.hpp"
#include "core/graph/ring_tables.hpp"
#include "core/rings/ring_finding.hpp"
#include "core/stereo/canon_stereo_groups.hpp"
#include "core/stereo/legacy_stereo.hpp"
#include "core/values/property_numeric.hpp"
#include "core/values/property_string.hpp"
#include "smiles/emit.hpp"
#include "smiles/parse_carrier.hpp"
#include "smiles/stack_stereo.hpp"
#include "smiles/traversal.hpp"
#include "smiles/write_errors.hpp"

namespace tarvex::smiles {
namespace {

using model::BondStereo;

std::unexpected<FragmentWriteError> emission_error(SmilesError error) {
  return std::unexpected(FragmentWriteError(FragmentWriteError::Writer{std::move(error)}));
}

// Cached rows are reused only when every atom has them filled in.
bool usable_valences(const model::TopologyBlock& topology, const core::ValenceRows& rows) {
  for (std::size_t a = 0; a < topology.atoms.size(); ++a) {
    if (rows.explicit_valence[a] < 0) return false;
    if (rows.implicit_hydrogens[a] < 0 && !topology.atoms[a].body.no_implicit) return false;
  }
  return true;
}

// The cached rings that lie wholly inside the selection, as a ring record
// over the whole molecule; none without usable cached rings.
std::expected<std::optional<core::RingInfo>, FragmentWriteError> fragment_rings(
    const model::TopologyBlock& topology, const core::RingInfo* cached,
    std::span<const std::uint8_t> atom_mask, std::span<const std::uint8_t> bond_mask) {
  if (cached == nullptr || !cached->initialized) return std::optional<core::RingInfo>{};
  core::IndexRows atom_rings;
  core::IndexRows bond_rings;
  const std::size_t count = std::min(cached->atom_rings.size(), cached->bond_rings.size());
  for (std::size_t r = 0; r < count; ++r) {
    const auto& atoms = cached->atom_rings[r];
    const auto& bonds = cached->bond_rings[r];
    const bool inside =
        std::ranges::all_of(atoms, [&](std::uint64_t a) { return a < atom_mask.size() && atom_mask[a]; }) &&
        std::ranges::all_of(bonds, [&](std::uint64_t b) { return b < bond_mask.size() && bond_mask[b]; });
    if (!inside) continue;
    atom_rings.emplace_back(atoms.begin(), atoms.end());
    bond_rings.emplace_back(bonds.begin(), bonds.end());
  }
  auto rings = core::ring_info_from_rings(topology.atoms.size(), topology.bonds.size(), atom_rings,
                                          bond_rings);
  if (!rings) return std::unexpected(FragmentWriteError(FragmentWriteError::Ring{rings.error()}));
  return std::optional<core::RingInfo>(std::move(*rings));
}

BondStereo flipped(BondStereo stereo) {
  switch (stereo) {
    case BondStereo::Z:
    case BondStereo::Cis: return BondStereo::Trans;
    case BondStereo::E:
    case BondStereo::Trans: return BondStereo::Cis;
    default: return stereo;
  }
}

// Replaces the reference atom of one end: the first selected neighbour of
// `end` that is neither the old reference nor `other`. Gives false when the
// end has fewer than three neighbours or no such neighbour.
bool rereference(const model::TopologyBlock& topology, std::span<const std::uint8_t> atom_mask,
                 model::AtomId end, model::AtomId other, model::AtomId& reference) {
  const auto row = model::adjacency_neighbors(topology.adjacency, end);
  if (row.size() < 3) return false;
  for (const model::AdjacencyEntry& entry : row) {
    const model::AtomId n = entry.neighbor;
    if (n == reference || n == other) continue;
    if (n.index() >= atom_mask.size() || atom_mask[n.index()] == 0) continue;
    reference = n;
    return true;
  }
  return false;
}

bool is_cw_or_ccw(const model::Atom& atom) {
  return atom.body.chiral_tag == model::ChiralTag::TetrahedralCw ||
         atom.body.chiral_tag == model::ChiralTag::TetrahedralCcw;
}

// Tells the choice of group forms what a piece's stack stereo may have
// changed: the tags of its atoms and of the members of the groups its
// centres name (a written centre turns its whole group), which of its atoms
// are CW or CCW centres (a ring stereo atom takes its tag there), and the
// stereo of its bonds. `centres_before` says, per piece atom, whether it was
// a CW or CCW centre before.
void note_piece_stereo(const model::TopologyBlock& topology, std::span<const std::uint64_t> piece_atoms,
                       std::span<const std::uint8_t> centres_before, core::RepeatedStereoGroupForms& forms) {
  for (std::size_t k = 0; k < piece_atoms.size(); ++k) {
    const std::uint64_t a = piece_atoms[k];
    const model::Atom& atom = topology.atoms[a];
    forms.note_tag(a);
    if ((centres_before[k] != 0) != is_cw_or_ccw(atom)) forms.note_centre(a);
    for (const std::uint64_t position : forms.groups_with_atom(a)) forms.note_members(position);
    // A centre outside the map names its group by this stored property.
    if (const model::PropertyValue* named = atom.body.props.get("_stereoGroup")) {
      if (const auto position = core::property_value_as_u64(*named)) forms.note_members(*position);
    }
    for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(topology.adjacency, a)) {
      forms.note_bond(entry.bond.index());
    }
  }
}

}  // namespace

void repair_fragment_double_bond_references(model::TopologyBlock& topology,
                                            std::span<const std::uint8_t> atom_mask,
                                            std::span<const std::uint8_t> bond_mask) {
  const auto selected = [&](model::AtomId atom) {
    return atom.index() < atom_mask.size() && atom_mask[atom.index()] != 0;
  };
  for (std::size_t b = 0; b < topology.bonds.size(); ++b) {
    model::Bond& bond = topology.bonds[b];
    if (b >= bond_mask.size() || bond_mask[b] == 0) continue;
    if (bond.order != model::BondOrder::Double || bond.stereo == BondStereo::None) continue;
    if (bond.stereo_atoms.size() != 2) continue;
    model::AtomId first = bond.stereo_atoms[0];
    model::AtomId second = bond.stereo_atoms[1];
    if (selected(first) && selected(second)) continue;
    if (!selected(first)) {
      if (!rereference(topology, atom_mask, bond.begin, bond.end, first)) {
        bond.stereo = BondStereo::None;
        continue;
      }
      bond.stereo = flipped(bond.stereo);
    }
    if (!selected(second)) {
      if (!rereference(topology, atom_mask, bond.end, bond.begin, second)) {
        // A cleared bond keeps the reference atoms it had.
        bond.stereo = BondStereo::None;
        continue;
      }
      bond.stereo = flipped(bond.stereo);
    }
    bond.stereo_atoms[0] = first;
    bond.stereo_atoms[1] = second;
  }
}

std::expected<SmilesWriteResult, FragmentWriteError> write_fragment_smiles(
    const model::TopologyBlock& topology, const model::MoleculeProperties& properties,
    const SmilesWriteParams& params, const FragmentSelection& selection,
    const FragmentCaches& caches) {
  using E = FragmentWriteError;
  const std::size_t n = topology.atoms.size();
  const std::size_t m = topology.bonds.size();

  // Validation.
  if (selection.atoms.empty()) return std::unexpected(E(E::NoAtomsProvided{}));
  if (params.rooted_at_atom) {
    const std::uint64_t root = *params.rooted_at_atom;
    if (root >= n) return std::unexpected(E(E::RootAtomOutOfRange{root, n}));
    if (std::ranges::find(selection.atoms, root) == selection.atoms.end()) {
      return std::unexpected(E(E::RootAtomNotSelected{root}));
    }
  }
  if (selection.atom_symbols && selection.atom_symbols->size() < n) {
    return std::unexpected(E(E::AtomSymbolsTooShort{selection.atom_symbols->size(), n}));
  }
  if (selection.bond_symbols && selection.bond_symbols->size() < m) {
    return std::unexpected(E(E::BondSymbolsTooShort{selection.bond_symbols->size(), m}));
  }
  std::vector<std::uint8_t> atom_mask(n, 0);
  for (const std::uint64_t a : selection.atoms) {
    if (a >= n) return std::unexpected(E(E::AtomOutOfRange{a, n}));
    atom_mask[a] = 1;
  }
  std::vector<std::uint8_t> bond_mask(m, 0);
  if (selection.bonds) {
    for (const std::uint64_t b : *selection.bonds) {
      if (b >= m) return std::unexpected(E(E::BondOutOfRange{b, m}));
      bond_mask[b] = 1;
    }
  } else {
    if (params.rooted_at_atom) {
      const std::size_t components = connected_components(topology).size();
      if (components != 1) {
        return std::unexpected(E(E::RootAtomRequiresSingleFragment{*params.rooted_at_atom, components}));
      }
    }
    for (const std::uint64_t a : selection.atoms) {
      for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(topology.adjacency, a)) {
        if (atom_mask[entry.neighbor.index()] != 0) bond_mask[entry.bond.index()] = 1;
      }
    }
  }

  // Preparation on a copy of the whole topology.
  model::TopologyBlock working = topology;
  for (model::Bond& bond : working.bonds) bond.properties.remove("_TraversalRingClosureBond");
  auto rings_of_fragment = fragment_rings(working, caches.ring_info, atom_mask, bond_mask);
  if (!rings_of_fragment) return std::unexpected(std::move(rings_of_fragment.error()));

  core::ValenceRows valences;
  if (caches.valences != nullptr) {
    const core::ValenceRows& cached = *caches.valences;
    if (cached.explicit_valence.size() != n || cached.implicit_hydrogens.size() != n) {
      return std::unexpected(E(E::ValenceAssignmentLengthMismatch{
          n, cached.explicit_valence.size(), cached.implicit_hydrogens.size()}));
    }
  }
  if (caches.valences != nullptr && usable_valences(working, *caches.valences)) {
    valences = *caches.valences;
  } else {
    auto assigned = core::assign_valences(working.atoms, working.bonds, working.adjacency, false);
    if (!assigned) return std::unexpected(E(E::Valence{assigned.error()}));
    valences = std::move(*assigned);
  }

  std::optional<core::RingInfo> searched;
  if (params.isomeric_smiles) {
    if (properties.props.get(kStereochemDone) != nullptr) {
      for (const std::uint64_t a : selection.atoms) {
        const model::PropertyValue* code = topology.atoms[a].body.props.get("_CIPCode");
        if (code == nullptr) continue;
        const std::string text = core::format_property_value(*code);
        if (auto ok = working.atoms[a].body.props.insert(model::PropertyText("_CIPCode"),
                                                         model::PropertyValue::string(text));
            !ok) {
          return std::unexpected(E(E::AtomProperty{ok.error()}));
        }
      }
    } else {
      // The fragment rings are never a search result, so rings are searched
      // over the whole copy for the perception.
      auto rings = core::find_rings_fast(core::ring_graph_view(working));
      if (!rings) return std::unexpected(E(E::Ring{rings.error()}));
      searched = std::move(*rings);
      auto perceived = core::assign_stereochemistry_legacy_topology(std::move(working), valences,
                                                                    *searched, true, false);
      if (!perceived) return std::unexpected(E(E::Stereo{perceived.error()}));
      working = std::move(*perceived);
    }
    repair_fragment_double_bond_references(working, atom_mask, bond_mask);
  }
  // Without a search and without cached rings, the stereo steps below
  // still need ring membership: search once instead of failing.
  if (!searched && !rings_of_fragment->has_value()) {
    auto rings = core::find_rings_fast(core::ring_graph_view(working));
    if (!rings) return std::unexpected(E(E::Ring{rings.error()}));
    searched = std::move(*rings);
  }
  const core::RingInfo* rings = searched ? &*searched : &**rings_of_fragment;

  // Ranks.
  std::vector<std::uint64_t> ranks(n);
  if (params.canonical) {
    core::CanonRankOptions options;
    options.break_ties = true;
    options.include_chirality = params.isomeric_smiles;
    options.include_isotopes = params.isomeric_smiles;
    options.include_atom_maps = !params.ignore_atom_map_numbers;
    options.include_chiral_presence = false;
    options.include_stereo_groups = true;
    options.read_group_senses = caches.read_group_senses;
    options.use_non_stereo_ranks = false;
    options.chirality_pass = true;
    options.ring_stereo_gate = true;
    std::optional<std::vector<std::string>> atom_symbols;
    std::optional<std::vector<std::string>> bond_symbols;
    if (selection.atom_symbols) {
      atom_symbols.emplace(selection.atom_symbols->begin(), selection.atom_symbols->begin() + n);
    }
    if (selection.bond_symbols) {
      bond_symbols.emplace(selection.bond_symbols->begin(), selection.bond_symbols->begin() + m);
    }
    auto ranked = core::rank_fragment_atoms(working, atom_mask, bond_mask, atom_symbols,
                                            bond_symbols, options, valences, rings);
    if (!ranked) return std::unexpected(E(E::Rank{ranked.error()}));
    ranks = std::move(*ranked);
    ranks.resize(n, 0);
  } else {
    for (std::size_t a = 0; a < n; ++a) ranks[a] = a;
  }
  std::vector<std::int32_t> ranks32(n);
  for (std::size_t a = 0; a < n; ++a) ranks32[a] = static_cast<std::int32_t>(ranks[a]);

  std::vector<std::uint8_t> colors(n, 2);
  for (std::size_t a = 0; a < n; ++a) {
    if (atom_mask[a] != 0) colors[a] = 0;
  }
  std::vector<std::uint8_t> ring_flags = cycle_bond_flags(working);

  // The pieces are written one after another, each at a cost in proportion
  // to itself: the rows of the walks and of the stack preparation are kept
  // from piece to piece, each piece's entries cleared after it, and the
  // start of each piece is found by cursors that only move on (atoms only
  // ever leave the white ones).
  //
  // Both walks of a piece enter the same atoms, those reached from its start
  // over bonds in play through white atoms, and leave them finished, so the
  // closure walk's colours stay those of the stack walk from piece to piece.
  std::vector<std::uint8_t> closure_colors = colors;
  std::vector<std::vector<std::size_t>> atom_ring_closures(n);
  std::vector<RingIdRecord> ring_ids(m);
  TraversalStack stack;
  stack.reserve(n + m);
  std::vector<std::vector<std::size_t>> atom_traversal_bond_order(n);
  std::vector<std::uint8_t> traversal_ring_closure_bonds(m, 0);
  FragmentPieceStereo piece_stereo(working);
  // The lowest white atom, and the selected atoms by rank (in their order
  // in the selection on equal ranks): the next start is the first white one.
  std::size_t first_white = 0;
  std::vector<std::size_t> by_rank(selection.atoms.size());
  for (std::size_t k = 0; k < by_rank.size(); ++k) by_rank[k] = k;
  std::ranges::stable_sort(by_rank, [&](std::size_t x, std::size_t y) {
    return ranks32[selection.atoms[x]] < ranks32[selection.atoms[y]];
  });
  std::size_t next_by_rank = 0;
  // The ring stereo step reads the drawn tags of the whole connected
  // components (of the molecule, not of the selection) the piece lies in.
  const std::vector<std::vector<std::uint64_t>> molecule_components = connected_components(working);
  std::vector<std::size_t> component_of(n, 0);
  for (std::size_t c = 0; c < molecule_components.size(); ++c) {
    for (const std::uint64_t a : molecule_components[c]) component_of[a] = c;
  }
  std::vector<std::uint8_t> component_taken(molecule_components.size(), 0);
  std::vector<std::uint64_t> piece_atoms;
  std::vector<std::uint64_t> drawn_atoms;
  std::vector<std::size_t> piece_components;
  std::optional<core::AtomRingSystems> ring_systems;
  // The groups' forms are chosen again before every piece, since the pieces
  // before it have turned tags of their members to text order.
  const bool choose_group_forms =
      params.canonical && params.isomeric_smiles && !working.stereo_groups.empty();
  core::RepeatedStereoGroupForms group_forms;
  std::vector<std::uint8_t> centres_before;
  // Worked out once for all the pieces rather than by each one's text.
  const bool no_metal_atoms = has_no_metal_atoms(working.atoms);
  bool kekule_settled = false;
  bool kekule_valences_settled = false;

  SmilesWriteResult out;
  bool first_piece = true;
  // Polled once a piece; an interrupt ends the write without a text.
  LazyInterruptScope interrupt(polls_before_opening(n));
  while (true) {
    if (interrupt.poll()) return emission_error(interrupted_error());
    while (first_white < n && colors[first_white] != 0) ++first_white;
    if (first_white == n) break;
    std::size_t start = 0;
    if (first_piece && params.rooted_at_atom) {
      start = *params.rooted_at_atom;
    } else {
      while (next_by_rank < by_rank.size() && colors[selection.atoms[by_rank[next_by_rank]]] != 0) {
        ++next_by_rank;
      }
      // Every white atom is a selected atom, so the list holds one.
      start = next_by_rank < by_rank.size() ? selection.atoms[by_rank[next_by_rank]] : first_white;
    }
    first_piece = false;

    // The selection is kekulized again before each piece. Once a call finds
    // no aromaticity left in it, or gives the rows back as they were (the
    // aromaticity left lies in bonds to atoms outside the selection, or in
    // rings the selection cuts, which no call kekulizes), every later call
    // gives them back too, after checking valences that no piece changes (a
    // piece changes stereo and marks, never orders, charges or hydrogens):
    // the later calls, and the valences assigned after them, are the same as
    // that one's and are not made.
    if (params.kekule && !kekule_settled) {
      const bool nothing_aromatic = !core::selection_has_aromaticity(working, atom_mask, bond_mask);
      core::KekulizeParams kekulize;
      kekulize.mark_atoms_bonds = true;
      kekulize.canonical = true;
      kekulize.max_backtracks = 100;
      auto state = core::kekulize_masked(working, atom_mask, bond_mask, kekulize, nullptr, rings,
                                         &valences);
      if (!state) return emission_error(writer_kekulize_error(state.error()));
      const bool unchanged = nothing_aromatic || state->topology == working;
      working = std::move(state->topology);
      kekule_settled = unchanged;
    }

    const StereoGroupMap* group_map = nullptr;
    if (choose_group_forms) {
      if (!ring_systems) ring_systems = core::atom_ring_systems(n, working.adjacency);
      auto groups = group_forms.choose(working, ranks, *ring_systems);
      if (!groups) return emission_error(smiles_error_from_foreign(groups.error()));
      group_map = *groups;
    }

    TraversalInputs inputs;
    inputs.topology = &working;
    inputs.marked_rows = &working;
    inputs.colors = &closure_colors;
    inputs.ranks = ranks32;
    inputs.ring_info = ring_flags;
    inputs.bonds_in_play = &bond_mask;
    inputs.bond_symbols = selection.bond_symbols ? &*selection.bond_symbols : nullptr;
    inputs.atom_ring_closures = &atom_ring_closures;
    if (auto ok = find_ring_closure_bonds(inputs, start, std::nullopt); !ok) {
      return emission_error(std::move(ok.error()));
    }

    RingNumberPool ring_numbers;
    stack.clear();
    inputs.colors = &colors;
    StackPassState pass{&ring_ids, &ring_numbers, &stack, &atom_traversal_bond_order,
                        &traversal_ring_closure_bonds};
    if (auto ok = build_traversal_stack(inputs, pass, start, std::nullopt); !ok) {
      return emission_error(std::move(ok.error()));
    }
    // Atoms the traversal placed are written; none of them stays white.
    piece_atoms.clear();
    for (const StackElement& element : stack) {
      if (element.kind != StackElementKind::Atom) continue;
      piece_atoms.push_back(element.index);
      if (colors[element.index] == 0) colors[element.index] = 2;
    }
    if (colors[start] == 0) colors[start] = 2;

    if (params.kekule && !kekule_valences_settled) {
      auto rows = core::assign_valences_lenient(working);
      if (!rows) return emission_error(writer_valence_error(rows.error().message()));
      valences = std::move(*rows);
      kekule_valences_settled = kekule_settled;
    }

    drawn_atoms.clear();
    piece_components.clear();
    for (const std::uint64_t a : piece_atoms) {
      const std::size_t c = component_of[a];
      if (component_taken[c] != 0) continue;
      component_taken[c] = 1;
      piece_components.push_back(c);
      const std::vector<std::uint64_t>& whole = molecule_components[c];
      drawn_atoms.insert(drawn_atoms.end(), whole.begin(), whole.end());
    }
    for (const std::size_t c : piece_components) component_taken[c] = 0;

    StackStereoInputs stereo;
    stereo.topology = &working;
    stereo.valences = &valences;
    stereo.ring_info = rings;
    stereo.stack = &stack;
    stereo.atom_traversal_bond_order = &atom_traversal_bond_order;
    stereo.traversal_ring_closure_bonds = traversal_ring_closure_bonds;
    stereo.isomeric_smiles = params.isomeric_smiles;
    stereo.group_map = group_map;
    if (choose_group_forms) {
      centres_before.clear();
      for (const std::uint64_t a : piece_atoms) centres_before.push_back(is_cw_or_ccw(working.atoms[a]));
    }
    auto table = piece_stereo.prepare_piece(stereo, piece_atoms, drawn_atoms, bond_mask);
    if (!table) return emission_error(std::move(table.error()));
    if (choose_group_forms) note_piece_stereo(working, piece_atoms, centres_before, group_forms);
    auto text = emit_stack_text(working, valences.explicit_valence, valences.implicit_hydrogens,
                                stack, *table, params,
                                selection.atom_symbols ? &*selection.atom_symbols : nullptr,
                                selection.bond_symbols ? &*selection.bond_symbols : nullptr,
                                no_metal_atoms);
    if (!text) return emission_error(std::move(text.error()));

    if (!out.text.empty() || !out.atom_order.empty()) out.text += '.';
    out.text += *text;
    for (const std::uint64_t a : stack_atoms(stack)) out.atom_order.push_back(a);
    for (const std::uint64_t b : stack_bonds(stack)) out.bond_order.push_back(b);

    // The next piece finds every row as a fresh one.
    piece_stereo.clear_piece(working, piece_atoms);
    for (const std::uint64_t a : piece_atoms) {
      atom_ring_closures[a].clear();
      atom_traversal_bond_order[a].clear();
      for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(working.adjacency, a)) {
        ring_ids[entry.bond.index()] = {};
        traversal_ring_closure_bonds[entry.bond.index()] = 0;
      }
    }
  }
  return out;
}

}  // namespace tarvex::smiles
