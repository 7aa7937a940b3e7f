#include "model/commit.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "model/row_checks.hpp"

namespace tarvex::model {

namespace {

using IndexMap = std::vector<std::optional<std::uint64_t>>;
using AtomPair = std::pair<std::uint64_t, std::uint64_t>;

AtomPair ordered_pair(std::uint64_t a, std::uint64_t b) {
  return a < b ? AtomPair{a, b} : AtomPair{b, a};
}

// remap_stereo_group reads the marks as contiguous booleans.
std::unique_ptr<bool[]> to_bool_array(const std::vector<bool>& marks) {
  auto array = std::make_unique<bool[]>(marks.size());
  std::copy(marks.begin(), marks.end(), array.get());
  return array;
}

AtomPropertyError to_atom_property_error(const PropertyStoreError& error) {
  if (const auto* kind = error.get_if<PropertyStoreError::ComputedListKind>()) {
    return AtomPropertyError::ComputedListKind{kind->source};
  }
  return AtomPropertyError::EmptyKey{};
}

BondPropertyError to_bond_property_error(const PropertyStoreError& error) {
  if (const auto* kind = error.get_if<PropertyStoreError::ComputedListKind>()) {
    return BondPropertyError::ComputedListKind{kind->source};
  }
  return BondPropertyError::EmptyPropertyKey{};
}

// Old-to-new over every row of the state, the rank among kept rows; and
// new-to-old over the kept rows, absent for a row the edit created (at or
// beyond `source_count`). Both sides come out of the one walk that ranks.
IndexMap rank_map(const std::vector<bool>& removed, std::uint64_t source_count,
                  IndexMap& new_to_old, std::uint64_t& kept_count) {
  IndexMap map(removed.size());
  // Filled at full length and cut to the kept rows after: a write by index
  // costs less than an append.
  new_to_old.assign(removed.size(), std::nullopt);
  kept_count = 0;
  // Walked by iterator: indexing a bit row divides for every mark.
  std::size_t i = 0;
  for (const bool gone : removed) {
    if (!gone) {
      if (i < source_count) new_to_old[static_cast<std::size_t>(kept_count)] = i;
      map[i] = kept_count++;
    }
    ++i;
  }
  new_to_old.resize(static_cast<std::size_t>(kept_count));
  return map;
}

// The old-to-new side covers source rows only: rows created by the edit have
// no entry there.
void keep_source_rows(IndexMap& map, std::uint64_t source_count) {
  if (source_count < map.size()) map.resize(static_cast<std::size_t>(source_count));
}

// Survivors move down in place onto rows that hold nothing: a removed row is
// emptied where the walk meets it (no survivor has landed there yet), and a
// survivor's move empties its own row (every member of a row gives up what it
// holds when moved from). A survivor is then built on its new row without
// ending the empty row there, so the walk runs no destructor per survivor.
template <class Row>
void empty_row(Row& row) {
  std::destroy_at(&row);
  std::construct_at(&row);
}

template <class Row>
void build_on_empty_row(Row& target, Row& source) {
  static_assert(std::is_nothrow_move_constructible_v<Row>);
  std::construct_at(&target, std::move(source));
}

bool maps_to_new(const IndexMap& map, std::uint64_t index) {
  return index < map.size() && map[static_cast<std::size_t>(index)].has_value();
}

// The molfile endpoint texts are rewritten atom by atom, highest first, so that
// every number is read against the numbering it was written in.
std::expected<void, TopologyEditError> rewrite_molfile_endpoints(TopologyEditState& state) {
  std::vector<std::size_t> carriers;
  for (std::size_t i = 0; i < state.bonds.size(); ++i) {
    // Nearly every bond's store is empty: asked before the bit lookup.
    if (state.bonds[i].properties.empty() || state.removed_bonds[i]) continue;
    const PropertyValue* value = state.bonds[i].properties.get(molfile_bond_endpoints_key);
    if (value != nullptr && value->if_string() != nullptr) carriers.push_back(i);
  }
  if (carriers.empty()) return {};
  for (std::size_t atom = state.atoms.size(); atom-- > 0;) {
    if (!state.removed_atoms[atom]) continue;
    for (const std::size_t i : carriers) {
      Bond& bond = state.bonds[i];
      const PropertyValue* value = bond.properties.get(molfile_bond_endpoints_key);
      if (value == nullptr || value->if_string() == nullptr) continue;
      const std::string text = value->if_string()->str();
      if (auto ok = remap_molfile_bond_endpoints(bond, atom, text); !ok) return ok;
    }
  }
  return {};
}

// Which substance groups survive: all their references must survive, and so
// must their parent, transitively.
std::vector<bool> surviving_groups(const std::vector<SubstanceGroup>& groups,
                                   const IndexMap& atom_map, const IndexMap& bond_map) {
  std::vector<bool> survives(groups.size());
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const SubstanceGroup& group = groups[g];
    survives[g] = substance_group_survives(group, atom_map, bond_map) &&
                  std::ranges::all_of(group.bond_roles, [&](const auto& role) {
                    return maps_to_new(bond_map, role.first.value);
                  });
  }
  for (bool changed = true; changed;) {
    changed = false;
    for (std::size_t g = 0; g < groups.size(); ++g) {
      if (!survives[g] || !groups[g].parent) continue;
      const std::uint64_t parent = groups[g].parent->value;
      if (parent >= groups.size() || !survives[static_cast<std::size_t>(parent)]) {
        survives[g] = false;
        changed = true;
      }
    }
  }
  return survives;
}

// A kept bond keeps its stereo atoms only when it has two, both survive, and
// neither is joined to one of its ends by a removed bond.
void remap_bond_stereo_atoms(Bond& bond, AtomId old_begin, AtomId old_end, const IndexMap& atom_map,
                             const std::vector<AtomPair>& removed_pairs) {
  bool keep = bond.stereo_atoms.size() == 2;
  for (std::size_t k = 0; keep && k < 2; ++k) {
    const std::uint64_t stereo = bond.stereo_atoms[k].value;
    keep = maps_to_new(atom_map, stereo) &&
           !std::ranges::binary_search(removed_pairs, ordered_pair(old_begin.value, stereo)) &&
           !std::ranges::binary_search(removed_pairs, ordered_pair(old_end.value, stereo));
  }
  if (keep) {
    for (AtomId& stereo : bond.stereo_atoms) stereo = AtomId(*atom_map[stereo.index()]);
    return;
  }
  bond.stereo_atoms.clear();
  if (needs_stereo_atoms(bond.stereo)) bond.stereo = BondStereo::None;
}

// An endpoint outside the atoms stays outside the new numbering so that the
// checked constructor reports it.
AtomId remap_endpoint(AtomId atom, const IndexMap& atom_map, std::uint64_t new_atom_count) {
  if (maps_to_new(atom_map, atom.value)) return AtomId(*atom_map[atom.index()]);
  return AtomId(new_atom_count + atom.value);
}

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::expected<std::uint32_t, DecimalPrefixError> read_decimal_prefix_u32(std::string_view token) {
  std::size_t pos = 0;
  while (pos < token.size() && is_blank(token[pos])) ++pos;
  const std::size_t start = pos;
  if (pos < token.size() && (token[pos] == '+' || token[pos] == '-')) ++pos;
  std::size_t digits = 0;
  while (pos < token.size() && is_digit(token[pos])) ++pos, ++digits;
  if (pos < token.size() && token[pos] == '.') {
    ++pos;
    while (pos < token.size() && is_digit(token[pos])) ++pos, ++digits;
  }
  if (digits == 0) return std::unexpected(DecimalPrefixError::InvalidArgument{});
  // An exponent counts only when it has digits.
  if (pos < token.size() && (token[pos] == 'e' || token[pos] == 'E')) {
    std::size_t exponent = pos + 1;
    if (exponent < token.size() && (token[exponent] == '+' || token[exponent] == '-')) ++exponent;
    if (exponent < token.size() && is_digit(token[exponent])) {
      while (exponent < token.size() && is_digit(token[exponent])) ++exponent;
      pos = exponent;
    }
  }
  // The prefix holds only sign, digits, point and exponent, so strtod reads it
  // whole and never takes it for a hexadecimal or special value.
  const std::string prefix(token.substr(start, pos - start));
  errno = 0;
  const double value = std::strtod(prefix.c_str(), nullptr);
  if (errno == ERANGE && std::isinf(value)) {
    return std::unexpected(DecimalPrefixError::OutOfRange{});
  }
  const double truncated = std::trunc(value);
  if (!(truncated >= 0.0 &&
        truncated <= static_cast<double>(std::numeric_limits<std::uint32_t>::max()))) {
    return std::unexpected(DecimalPrefixError::UnrepresentableEndpoint{});
  }
  return static_cast<std::uint32_t>(truncated);
}

std::expected<void, PropertyStoreError> remove_property_and_computed_entry(PropertyStore& store,
                                                                           std::string_view key) {
  return remove_computed_property(store, key);
}

std::expected<void, TopologyEditError> remap_molfile_bond_endpoints(Bond& bond,
                                                                    std::uint64_t removed_atom,
                                                                    std::string_view endpoints) {
  if (endpoints.size() < 2 || endpoints.front() != '(' || endpoints.back() != ')') return {};
  const std::string_view inner = endpoints.substr(1, endpoints.size() - 2);

  std::vector<std::uint32_t> numbers;
  std::size_t token_index = 0;
  for (std::size_t begin = 0;; ++token_index) {
    const std::size_t space = inner.find(' ', begin);
    const std::string_view token = inner.substr(
        begin, space == std::string_view::npos ? std::string_view::npos : space - begin);
    auto number = read_decimal_prefix_u32(token);
    if (!number) {
      return std::unexpected(TopologyEditError::BondEndPointsParse{
          bond.id, token_index, PropertyText(token), std::move(number.error())});
    }
    numbers.push_back(*number);
    if (space == std::string_view::npos) break;
    begin = space + 1;
  }

  std::uint32_t count = numbers.front();
  std::vector<std::uint32_t> atoms(numbers.begin() + 1, numbers.end());
  if (removed_atom < std::numeric_limits<std::uint32_t>::max()) {
    const auto number = static_cast<std::uint32_t>(removed_atom + 1);
    if (auto found = std::ranges::find(atoms, number); found != atoms.end()) {
      atoms.erase(found);
      // A count that already read 0 stays 0 rather than wrapping around.
      if (count > 0) --count;
    }
    for (std::uint32_t& atom : atoms) {
      if (atom > number) --atom;
    }
  }

  if (count == 0) {
    for (const std::string_view key : {molfile_bond_endpoints_key, molfile_bond_attach_key}) {
      if (auto ok = remove_property_and_computed_entry(bond.properties, key); !ok) {
        return std::unexpected(TopologyEditError::InvalidBond{to_bond_property_error(ok.error())});
      }
    }
    return {};
  }
  std::string text(1, '(');
  text += std::to_string(count);
  for (const std::uint32_t atom : atoms) {
    text += ' ';
    text += std::to_string(atom);
  }
  text += ')';
  if (auto ok = bond.properties.insert(PropertyText(molfile_bond_endpoints_key),
                                       PropertyValue::string(PropertyText(std::move(text))));
      !ok) {
    return std::unexpected(TopologyEditError::InvalidBond{to_bond_property_error(ok.error())});
  }
  return {};
}

std::expected<void, TemplateAttachmentOrderError> remap_template_attachment_order(
    Atom& atom, IndexMapView atom_old_to_new) {
  if (!atom.body.template_attachment_order) return {};
  TemplateAttachmentOrder remapped = *atom.body.template_attachment_order;
  for (std::size_t position = 0; position < remapped.entries.size(); ++position) {
    TemplateAttachment& entry = remapped.entries[position];
    if (entry.target.value >= atom_old_to_new.size()) {
      return std::unexpected(TemplateAttachmentOrderError::MappingTargetOutOfRange{
          position, entry.target, atom_old_to_new.size()});
    }
    const auto& mapped = atom_old_to_new[entry.target.index()];
    if (!mapped) {
      return std::unexpected(TemplateAttachmentOrderError::TargetRemoved{position, entry.target});
    }
    entry.target = AtomId(*mapped);
  }
  atom.body.template_attachment_order = std::move(remapped);
  return {};
}

namespace {

// `plain_bonds`: the state's bonds are known to join two distinct atoms of
// the state each, no two the same pair, so the kept ones pass the adjacency
// build's checks whatever is removed.
std::expected<std::pair<TopologyBlock, TopologyIndexMap>, TopologyEditError> commit_edit(
    TopologyEditState state, bool plain_bonds) {
  const std::size_t atom_count = state.atoms.size();
  const std::size_t bond_count = state.bonds.size();
  state.removed_atoms.resize(atom_count, false);

  // The atom marks are final here (rewriting molfile endpoints reads them
  // only), so the map of survivors answers "removed?" without a bit lookup.
  TopologyIndexMap maps;
  std::uint64_t new_atom_count = 0;
  IndexMap atom_map =
      rank_map(state.removed_atoms, state.source_atom_count, maps.atom_new_to_old, new_atom_count);

  // A bond goes with either of its atoms. Which bonds survive is final
  // after this walk, which ranks the survivors as it goes.
  auto atom_removed = [&](AtomId atom) {
    return atom.value >= atom_count || !atom_map[atom.index()].has_value();
  };
  std::uint64_t new_bond_count = 0;
  IndexMap bond_map(bond_count);
  maps.bond_new_to_old.assign(bond_count, std::nullopt);
  // Only a kept bond with properties can carry molfile endpoints: without
  // one (nearly every commit) their rewrite has nothing to look at.
  bool kept_bond_has_properties = false;
  // Only a kept bond with two stereo atoms asks for the removed pairs.
  bool kept_bond_has_stereo_pair = false;
  // Bonds beyond the marks the state holds (a commit of atom removals holds
  // none) are unmarked; the marks are written out below only for the
  // followers that read them.
  const std::size_t marked_bonds = std::min(state.removed_bonds.size(), bond_count);
  for (std::size_t i = 0; i < bond_count; ++i) {
    const Bond& bond = state.bonds[i];
    const bool marked = i < marked_bonds && state.removed_bonds[i];
    if (marked || atom_removed(bond.begin) || atom_removed(bond.end)) continue;
    if (i < state.source_bond_count) maps.bond_new_to_old[new_bond_count] = i;
    bond_map[i] = new_bond_count++;
    kept_bond_has_properties = kept_bond_has_properties || !bond.properties.empty();
    kept_bond_has_stereo_pair = kept_bond_has_stereo_pair || bond.stereo_atoms.size() == 2;
  }
  maps.bond_new_to_old.resize(static_cast<std::size_t>(new_bond_count));
  std::vector<AtomPair> removed_pairs;
  if (kept_bond_has_stereo_pair) {
    for (std::size_t i = 0; i < bond_count; ++i) {
      if (bond_map[i]) continue;
      const Bond& bond = state.bonds[i];
      removed_pairs.push_back(ordered_pair(bond.begin.value, bond.end.value));
    }
    std::ranges::sort(removed_pairs);
  }

  // One mark per bond: set for a bond marked or gone with an atom.
  if (kept_bond_has_properties || !state.stereo_groups.empty()) {
    state.removed_bonds.resize(bond_count, false);
    for (std::size_t i = 0; i < bond_count; ++i) {
      if (!bond_map[i]) state.removed_bonds[i] = true;
    }
  }

  if (kept_bond_has_properties) {
    if (auto ok = rewrite_molfile_endpoints(state); !ok)
      return std::unexpected(std::move(ok.error()));
  }

  // Survivors move down in place: a second row vector would double the peak
  // memory of a large commit.
  std::vector<Atom> atoms = std::move(state.atoms);
  for (std::size_t i = 0; i < atom_count; ++i) {
    if (!atom_map[i]) {
      empty_row(atoms[i]);
      continue;
    }
    Atom& atom = atoms[static_cast<std::size_t>(*atom_map[i])];
    if (&atom != &atoms[i]) build_on_empty_row(atom, atoms[i]);
    atom.id = AtomId(*atom_map[i]);
    // Nearly no atom carries an attachment order: asked here, without a call.
    if (!atom.body.template_attachment_order) continue;
    if (auto ok = remap_template_attachment_order(atom, atom_map); !ok) {
      return std::unexpected(
          TopologyEditError::TemplateAttachmentRemap{AtomId(i), std::move(ok.error())});
    }
  }
  atoms.resize(static_cast<std::size_t>(new_atom_count));

  std::vector<Bond> bonds = std::move(state.bonds);
  for (std::size_t i = 0; i < bond_count; ++i) {
    if (!bond_map[i]) {
      empty_row(bonds[i]);
      continue;
    }
    Bond& bond = bonds[static_cast<std::size_t>(*bond_map[i])];
    if (&bond != &bonds[i]) build_on_empty_row(bond, bonds[i]);
    const AtomId old_begin = bond.begin;
    const AtomId old_end = bond.end;
    bond.id = BondId(*bond_map[i]);
    bond.begin = remap_endpoint(old_begin, atom_map, new_atom_count);
    bond.end = remap_endpoint(old_end, atom_map, new_atom_count);
    remap_bond_stereo_atoms(bond, old_begin, old_end, atom_map, removed_pairs);
  }
  bonds.resize(static_cast<std::size_t>(new_bond_count));

  const std::vector<bool> survives = surviving_groups(state.substance_groups, atom_map, bond_map);
  std::uint64_t new_group_count = 0;
  IndexMap group_map(survives.size());
  for (std::size_t g = 0; g < survives.size(); ++g) {
    if (survives[g]) group_map[g] = new_group_count++;
  }
  std::vector<SubstanceGroup> substance_groups;
  substance_groups.reserve(static_cast<std::size_t>(new_group_count));
  for (std::size_t g = 0; g < survives.size(); ++g) {
    if (!survives[g]) continue;
    auto remapped = remap_substance_group_through_index_maps(
        state.substance_groups[g], SubstanceGroupId(*group_map[g]), atom_map, bond_map, group_map);
    if (remapped) substance_groups.push_back(std::move(*remapped));
  }

  std::vector<StereoGroup> stereo_groups;
  // The marks are copied out only for groups to read them.
  const auto removed_atom_marks =
      state.stereo_groups.empty() ? nullptr : to_bool_array(state.removed_atoms);
  const auto removed_bond_marks =
      state.stereo_groups.empty() ? nullptr : to_bool_array(state.removed_bonds);
  for (const StereoGroup& group : state.stereo_groups) {
    auto remapped = remap_stereo_group(
        group, std::span<const bool>(removed_atom_marks.get(), atom_count),
        std::span<const bool>(removed_bond_marks.get(), bond_count), atom_map, bond_map);
    if (!remapped)
      return std::unexpected(TopologyEditError::StereoGroup{std::move(remapped.error())});
    if (*remapped) stereo_groups.push_back(std::move(**remapped));
  }

  auto block = plain_bonds ? row_checks::topology_from_plain_rows(
                                 std::move(atoms), std::move(bonds), std::move(substance_groups),
                                 std::move(stereo_groups))
                           : topology_from_rows(std::move(atoms), std::move(bonds),
                                                std::move(substance_groups), std::move(stereo_groups));
  if (!block) return std::unexpected(TopologyEditError::InvalidResult{std::move(block.error())});

  // Computed facts (ring membership, CIP codes, ...) describe the old graph.
  if (new_atom_count < atom_count || new_bond_count < bond_count) {
    for (Atom& atom : block->atoms) {
      if (auto ok = clear_computed_props(atom.body.props); !ok) {
        return std::unexpected(TopologyEditError::AtomProperty{to_atom_property_error(ok.error())});
      }
    }
    for (Bond& bond : block->bonds) {
      if (auto ok = clear_computed_props(bond.properties); !ok) {
        return std::unexpected(TopologyEditError::InvalidBond{to_bond_property_error(ok.error())});
      }
    }
  }

  keep_source_rows(atom_map, state.source_atom_count);
  keep_source_rows(bond_map, state.source_bond_count);
  maps.atom_old_to_new = std::move(atom_map);
  maps.bond_old_to_new = std::move(bond_map);
  return std::pair{std::move(*block), std::move(maps)};
}

}  // namespace

std::expected<std::pair<TopologyBlock, TopologyIndexMap>, TopologyEditError> apply_bond_edit(
    TopologyEditState state) {
  return commit_edit(std::move(state), false);
}

std::expected<std::pair<TopologyBlock, TopologyIndexMap>, TopologyEditError> commit_atom_removal(
    TopologyBlock block, std::span<const AtomId> atoms) {
  const std::size_t atom_count = block.atoms.size();
  for (const AtomId atom : atoms) {
    if (atom.value >= atom_count) {
      return std::unexpected(TopologyEditError::AtomOutOfRange{atom, atom_count});
    }
  }
  // The commit reads no neighbour lists and marks every bond of a removed
  // atom itself, so the state holds the rows and the atom marks alone.
  const bool plain_bonds = bonds_match_plain_rows(block);
  TopologyEditState state;
  state.source_atom_count = atom_count;
  state.source_bond_count = block.bonds.size();
  state.atoms = std::move(block.atoms);
  state.bonds = std::move(block.bonds);
  state.substance_groups = std::move(block.substance_groups);
  state.stereo_groups = std::move(block.stereo_groups);
  state.removed_atoms = std::vector<bool>(atom_count, false);
  for (const AtomId atom : atoms) state.removed_atoms[atom.index()] = true;
  return commit_edit(std::move(state), plain_bonds);
}

}  // namespace tarvex::model
