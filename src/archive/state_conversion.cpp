/*
 * Turns decoded archive records into a complete molecule state, moving rows and texts out of the
 * records and stopping at the first refusal. It works in two stages. While the rows are still
 * being read, the decoder calls the two row finishers and keeps the first error of each kind in
 * the state record. Later the whole-state conversion returns those errors, or builds the topology
 * and measures conformers, ring caches and valence rows against its atom and bond counts. Molecule
 * property rows that convert cleanly are also put in the thread's store cache, where the decoder
 * looks for them when it meets the same bytes again.
 */
#include "archive/state_conversion.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_set>

#include "archive/ring_restore.hpp"
#include "archive/store_cache.hpp"
#include "base/utf8.hpp"
#include "model/template_attachment.hpp"

namespace tarvex::archive {
namespace {

using Result = std::expected<void, PickleError>;

// Gives the same error that a refused atom or bond property row ends in, since the decoder stores
// this very text and property_fault wraps it as InvalidMolecule. Keep the two texts alike.
PickleError invalid_utf8() {
  return PickleError::InvalidMolecule{"invalid UTF-8 in pickle string"};
}

// Only the two kinds that hold text are examined; numbers and other kinds pass, and so does an
// empty list of strings.
bool value_is_utf8(const model::PropertyValue& value) {
  if (const auto* text = value.if_string()) return is_utf8(text->view());
  if (const auto* texts = value.if_string_vector()) {
    return std::ranges::all_of(*texts, [](const auto& t) { return is_utf8(t.view()); });
  }
  return true;
}

// The first key that occurs twice, found without copying the keys.
template <class Rows, class Key>
bool has_repeated_key(const Rows& rows, Key key) {
  if (rows.size() < 2) return false;
  // Comparing pairs needs no allocation, and 16 rows take at most 16 * 15 / 2 = 120 comparisons.
  if (rows.size() <= 16) {
    for (std::size_t i = 1; i < rows.size(); ++i) {
      for (std::size_t j = 0; j < i; ++j) {
        if (key(rows[i]) == key(rows[j])) return true;
      }
    }
    return false;
  }
  // The set holds views, so `key` must return a view into the row itself, never into a temporary,
  // and the rows must not be moved from until the scan is over. Both callers move their keys out
  // only afterwards.
  std::unordered_set<std::string_view> seen;
  seen.reserve(rows.size());
  for (const auto& row : rows) {
    if (!seen.insert(key(row)).second) return true;
  }
  return false;
}

// What the conversion refuses about the properties of an atom or a bond,
// which were stored as they were read: a repeated key, else the first row
// the store refused.
std::optional<PickleError> property_fault(const PropertyFault& fault) {
  // A repeated key outranks a refused row even when the refusal came first. For the keys "", "a",
  // "a" the decoder records the empty key as refused, reads on and then marks the duplicate, so
  // the answer here is the duplicate.
  if (fault.duplicate) return PickleError::InvalidArchive{"duplicate property key"};
  if (fault.refused) return PickleError::InvalidMolecule{*fault.refused};
  return std::nullopt;
}

bool pdb_is_utf8(const model::AtomPdbResidueInfo& info) {
  return is_utf8(info.atom_name) && is_utf8(info.alt_loc) && is_utf8(info.residue_name) &&
         is_utf8(info.chain_id) && is_utf8(info.insertion_code) &&
         is_utf8(info.monomer_class.view());
}

// An absent text counts as valid; the test for absence must come first, as it guards the
// dereference.
bool optional_utf8(const std::optional<std::string>& text) { return !text || is_utf8(*text); }

// Covers the texts held in the group itself. The keys and values of its properties arrive beside
// it in the record and are checked by sgroup_from_record before they are inserted.
bool sgroup_texts_utf8(const model::SubstanceGroup& group) {
  if (!is_utf8(group.kind.generic_text) || !optional_utf8(group.label) ||
      !optional_utf8(group.subtype) || !optional_utf8(group.expansion_state) ||
      !optional_utf8(group.class_name)) {
    return false;
  }
  if (group.connection && !is_utf8(group.connection->unknown_text)) return false;
  if (group.bracket_style && !is_utf8(group.bracket_style->unknown_text)) return false;
  if (group.display && !optional_utf8(group.display->display_tag)) return false;
  if (const auto& data = group.data) {
    const std::string* texts[] = {&data->field_name,    &data->field_type, &data->field_info,
                                  &data->field_display, &data->units,      &data->query_type,
                                  &data->query_op};
    for (const std::string* text : texts) {
      if (!is_utf8(*text)) return false;
    }
    for (const std::string& value : data->values) {
      if (!is_utf8(value)) return false;
    }
  }
  for (const auto& point : group.attach_points) {
    if (!is_utf8(point.label)) return false;
  }
  for (const auto& text : group.data_fields) {
    if (!is_utf8(text.view())) return false;
  }
  return true;
}

std::expected<model::SubstanceGroup, PickleError> sgroup_from_record(SGroupRecord record) {
  model::SubstanceGroup group = std::move(record.group);
  // The bond list is taken out and handed back through sgroup_with_bonds. This has to precede the
  // role loop, which looks each role up in the list that call leaves in the group.
  std::vector<model::BondId> bonds = std::move(group.bonds);
  group = model::sgroup_with_bonds(std::move(group), std::move(bonds));
  for (const auto& [bond, role] : record.roles) {
    const model::BondId id(bond);
    // A role needs a bond of this group, and each bond takes one role at most. With bonds 4 and 7,
    // a role for bond 9 is refused as no member, and a second role for bond 4 is refused because
    // the first is already in the map.
    const bool member = std::ranges::find(group.bonds, id) != group.bonds.end();
    if (!member || group.bond_roles.contains(id)) {
      return std::unexpected(PickleError::InvalidArchive{"invalid or duplicate SGroup role"});
    }
    group.bond_roles.emplace(id, role);
  }
  for (auto& [key, value] : record.props) {
    if (key.empty()) {
      return std::unexpected(PickleError::InvalidMolecule{"property key must not be empty"});
    }
    // Checked before the insert, which moves both key and value away.
    if (!is_utf8(key) || !value_is_utf8(value)) return std::unexpected(invalid_utf8());
    (void)group.props.insert(model::PropertyText(std::move(key)), std::move(value));
  }
  if (!sgroup_texts_utf8(group)) return std::unexpected(invalid_utf8());
  return group;
}

// The text properties of a conformer: no key twice, every text UTF-8.
Result conformer_props(TextPairs pairs, model::ConformerProps& out) {
  // The whole list is scanned before the loop below, which empties the keys by moving them.
  if (has_repeated_key(pairs, [](const auto& pair) { return std::string_view(pair.first); })) {
    return std::unexpected(PickleError::InvalidArchive{"duplicate text property key"});
  }
  for (auto& [key, value] : pairs) {
    if (!is_utf8(key) || !is_utf8(value)) return std::unexpected(invalid_utf8());
    out.emplace(model::PropertyText(std::move(key)), model::PropertyText(std::move(value)));
  }
  return {};
}

// Moves the name, rows, fields and lists out of `state`, so it can run only once per record.
std::expected<model::MoleculeProperties, PickleError> properties_from_record(
    MoleculeStateRecord& state) {
  model::MoleculeProperties properties;
  if (state.name) {
    if (!is_utf8(*state.name)) return std::unexpected(invalid_utf8());
    properties.name = model::PropertyText(std::move(*state.name));
  }
  // The decoder sets this store when its cache held one for the same bytes, and then leaves the
  // row list empty. Stores enter the cache only from rows without fault, so the row checks are not
  // repeated.
  if (state.property_store) {
    properties.props = std::move(*state.property_store);
  } else {
    if (has_repeated_key(state.properties,
                         [](const PropertyRow& row) { return std::string_view(row.key); })) {
      return std::unexpected(PickleError::InvalidArchive{"duplicate molecule property"});
    }
    for (PropertyRow& row : state.properties) {
      if (row.computed) {
        // The key is listed as computed while `row.key` still holds it, since the insert below
        // moves it. Listing before the UTF-8 check is also the decoder's order for atom and bond
        // rows, so a row with both faults is refused for the same reason in either place.
        if (auto listed = model::add_computed_prop_key(properties.props, row.key); !listed) {
          return std::unexpected(PickleError::InvalidMolecule{listed.error().message()});
        }
      }
      if (!is_utf8(row.key) || !value_is_utf8(row.value)) return std::unexpected(invalid_utf8());
      if (auto stored = properties.props.insert(model::PropertyText(std::move(row.key)),
                                                std::move(row.value));
          !stored) {
        return std::unexpected(PickleError::InvalidMolecule{stored.error().message()});
      }
    }
    // Rows that convert without fault give this store to any later rows of
    // the same bytes, the molecule's or an atom's.
    if (!state.property_bytes.empty() && !properties.props.empty()) {
      // The decoder notes the bytes only in the wire codec, so otherwise nothing is kept. The last
      // argument gives the offset and width of the first one- or two-byte number in the list;
      // width 0 means none was noted. The depth matters because the decoder adds a hit's depth to
      // its own before sharing a store.
      StoreCache::local().keep(state.property_bytes, StoreCache::kListDepth, properties.props,
                               {state.property_varying_at, state.property_varying_width});
    }
  }
  properties.sdf_data_fields.reserve(state.sdf_data_fields.size());
  // Fields keep their stored order, and a name may occur more than once, unlike a property key.
  for (auto& [name, value] : state.sdf_data_fields) {
    if (!is_utf8(name) || !is_utf8(value)) return std::unexpected(invalid_utf8());
    properties.sdf_data_fields.emplace_back(model::PropertyText(std::move(name)),
                                            model::PropertyText(std::move(value)));
  }
  properties.sdf_property_lists.reserve(state.sdf_property_lists.size());
  for (PropertyListRecord& list : state.sdf_property_lists) {
    if (!is_utf8(list.name)) return std::unexpected(invalid_utf8());
    // An entry without a value is passed over here but stays in the list, so the later entries
    // keep their positions.
    for (const auto& value : list.values) {
      if (value && !value_is_utf8(*value)) return std::unexpected(invalid_utf8());
    }
    properties.sdf_property_lists.push_back(
        {list.target, model::PropertyText(std::move(list.name)), std::move(list.values)});
  }
  return properties;
}

}  // namespace

// The decoder skips this call for plain atoms: it sets the id and clears an isotope of 0 itself,
// after testing the element limit and the absence of attachments, residue data and property
// faults. A check added here that could refuse such an atom must be added to those shortcuts too.
std::optional<PickleError> finish_atom_row(
    model::Atom& atom, std::uint64_t index, const PropertyFault& props,
    std::optional<std::vector<model::TemplateAttachment>>& attachments) {
  atom.id = model::AtomId(index);
  // 0 to 118 are accepted; 119 is refused.
  if (atom.atomic_number > 118) return PickleError::InvalidEnumValue{atom.atomic_number, "Element"};
  if (atom.body.isotope && *atom.body.isotope == 0) atom.body.isotope.reset();
  // Tests whether an order was given, not whether it has entries: an empty list that is present is
  // still converted and stored.
  if (attachments) {
    auto order = model::template_attachment_order_from_entries(std::move(*attachments));
    if (!order) return PickleError::InvalidMolecule{order.error().message()};
    atom.body.template_attachment_order = std::move(*order);
  }
  if (auto fault = property_fault(props)) return fault;
  if (atom.body.pdb_residue_info && !pdb_is_utf8(*atom.body.pdb_residue_info)) {
    return invalid_utf8();
  }
  return std::nullopt;
}

// Reached only for bonds with stereo reference atoms or a property fault; the decoder gives the
// others just their id. A new rule for all bonds therefore belongs in the decoder's shortcuts as
// well.
std::optional<PickleError> finish_bond_row(model::Bond& bond, std::uint64_t index,
                                           const PropertyFault& props,
                                           const std::optional<std::array<std::uint64_t, 2>>& pair,
                                           const std::optional<std::vector<std::uint64_t>>& list) {
  bond.id = model::BondId(index);
  if (auto fault = property_fault(props)) return fault;
  // Giving both forms is refused even if they name the same atoms.
  if (pair && list) {
    return PickleError::InvalidMolecule{"conflicting bond stereo reference representations"};
  }
  // Starts from empty because the list form appends, and because a bond with neither form must end
  // with no reference atoms.
  bond.stereo_atoms.clear();
  if (list) {
    for (const std::uint64_t atom : *list) bond.stereo_atoms.emplace_back(atom);
  } else if (pair) {
    bond.stereo_atoms = {model::AtomId((*pair)[0]), model::AtomId((*pair)[1])};
  }
  return std::nullopt;
}

namespace {

// The conversion into `decoded`, a fresh state; the first refusal, if any.
std::optional<PickleError> fill_decoded(MoleculeStateRecord& state, DerivedStateRecord& derived,
                                        DecodedMoleculeState& decoded) {
  // The limit itself is allowed: 1,000,000 atoms pass and 1,000,001 are refused.
  if (state.atoms.size() > kArchiveRowLimit) {
    return PickleError::TooManyAtoms{state.atoms.size()};
  }
  if (state.bonds.size() > kArchiveRowLimit) {
    return PickleError::TooManyBonds{state.bonds.size()};
  }

  // The rows were checked as they were read; the first one refused, atoms
  // before bonds, is the answer.
  if (state.atom_fault) return std::move(*state.atom_fault);
  if (state.bond_fault) return std::move(*state.bond_fault);
  std::vector<model::SubstanceGroup> groups;
  groups.reserve(state.substance_groups.size());
  for (SGroupRecord& record : state.substance_groups) {
    auto group = sgroup_from_record(std::move(record));
    if (!group) return std::move(group.error());
    groups.push_back(std::move(*group));
  }
  std::vector<model::StereoGroup> stereo_groups;
  stereo_groups.reserve(state.stereo_groups.size());
  for (StereoRecord& record : state.stereo_groups) {
    auto group =
        model::new_stereo_group(record.kind, std::move(record.atoms), std::move(record.bonds));
    if (!group) return PickleError::StereoGroup{std::move(group.error())};
    // The factory receives only the kind and the members, so both identifiers are set afterwards.
    group->id = record.id;
    group->write_id = record.write_id;
    stereo_groups.push_back(std::move(*group));
  }

  // Empties the atom and bond rows of `state`. From here on the counts must come from the built
  // topology, as they do just below.
  auto topology = model::topology_from_rows(std::move(state.atoms), std::move(state.bonds),
                                            std::move(groups), std::move(stereo_groups));
  if (!topology) return PickleError::InvalidMolecule{topology.error().message()};

  decoded.topology = std::move(*topology);
  const std::uint64_t atom_count = decoded.topology.atoms.size();
  const std::uint64_t bond_count = decoded.topology.bonds.size();

  model::CoordinateBlock& coordinates = decoded.coordinates;
  coordinates.conformers_2d.reserve(state.conformers_2d.size());
  for (Conformer2Record& record : state.conformers_2d) {
    // With 3 atoms and 2 points the error carries 3 as expected and 2 as found. The same rule
    // holds for the 3D conformers.
    if (record.conformer.coordinates.size() != atom_count) {
      return PickleError::DataLengthMismatch{atom_count, record.conformer.coordinates.size()};
    }
    if (auto props = conformer_props(std::move(record.props), record.conformer.props); !props) {
      return std::move(props.error());
    }
    coordinates.conformers_2d.push_back(std::move(record.conformer));
  }
  coordinates.conformers_3d.reserve(state.conformers_3d.size());
  for (Conformer3Record& record : state.conformers_3d) {
    if (record.conformer.coordinates.size() != atom_count) {
      return PickleError::DataLengthMismatch{atom_count, record.conformer.coordinates.size()};
    }
    if (auto props = conformer_props(std::move(record.props), record.conformer.props); !props) {
      return std::move(props.error());
    }
    coordinates.conformers_3d.push_back(std::move(record.conformer));
  }
  coordinates.source_conformer_order = std::move(state.conformer_order);
  coordinates.source_coordinate_dim = state.dimension;

  auto properties = properties_from_record(state);
  if (!properties) return std::move(properties.error());
  decoded.properties = std::move(*properties);

  // Each ring cache is optional on its own; an absent one is left unset in the fresh state.
  if (derived.primary) {
    auto rings = ring_info_from_record(std::move(*derived.primary), atom_count, bond_count);
    if (!rings) return std::move(rings.error());
    decoded.derived.primary_rings = std::move(*rings);
  }
  if (derived.secondary) {
    auto rings = ring_info_from_record(std::move(*derived.secondary), atom_count, bond_count);
    if (!rings) return std::move(rings.error());
    decoded.derived.secondary_rings = std::move(*rings);
  }
  if (derived.valence) {
    ValenceRecord& rows = *derived.valence;
    // Both columns need exactly one row per atom, tested before either is moved into the cache.
    if (rows.explicit_valence.size() != atom_count ||
        rows.implicit_hydrogens.size() != atom_count) {
      return PickleError::InvalidArchive{"valence cache row count differs from topology"};
    }
    ops::ValenceCache cache;
    cache.explicit_valence = std::move(rows.explicit_valence);
    cache.implicit_hydrogens = std::move(rows.implicit_hydrogens);
    decoded.derived.valence = std::move(cache);
  }
  decoded.derived.explicit_validity = true;
  decoded.derived.validity_bits = derived.validity;
  // The two flags repeat bits 3 and 4 of the stored validity: 0x18 sets both, 0x07 neither. The
  // full value is kept beside them.
  decoded.derived.legacy_flag_a = (derived.validity & 0x08) != 0;
  decoded.derived.legacy_flag_b = (derived.validity & 0x10) != 0;

  // Comes last because it judges the finished state, with topology, coordinates, properties and
  // caches all in place.
  if (auto valid = validate_decoded_state(decoded); !valid) return std::move(valid.error());
  return std::nullopt;
}

}  // namespace

std::expected<DecodedMoleculeState, PickleError> molecule_state_into_decoded(
    MoleculeStateRecord&& state, DerivedStateRecord&& derived) {
  // Built where it is returned: a state moved into the result would cost
  // every read one more move and destruction of its rows and tables.
  std::expected<DecodedMoleculeState, PickleError> result;
  // A default-constructed expected holds a value, so `*result` is a fresh state to fill. On a
  // refusal the assignment replaces it with the error and destroys whatever was filled in; the two
  // records may already be partly moved from and should not be used again.
  if (auto fault = fill_decoded(state, derived, *result)) {
    result = std::unexpected(std::move(*fault));
  }
  return result;
}

}  // namespace tarvex::archive
