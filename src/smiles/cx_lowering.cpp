/*
 * Applies the CX records of one block to a parsed molecule, in place and in record order. A first
 * pass refuses query records before anything changes. Then each record goes to its handler by
 * kind, and some handlers share state that lives for the block: the substance group counter, the
 * stereo group keys, the bond table and the atoms with given radicals. A closing step checks the
 * adjacency, settles those radicals and sets the coordinate dimension. The first failing record
 * ends the run, and what earlier records changed stays. Separate functions report the parse result
 * and find clashing stereo groups without a molecule.
 */
#include "smiles/cx_lowering.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <variant>

#include "core/elements/radicals.hpp"
#include "core/elements/valence.hpp"
#include "core/stereo/stereo_group_merge.hpp"
#include "smiles/cx_lower_records.hpp"
#include "smiles/cx_record_helpers.hpp"

namespace tarvex::smiles {

namespace {

using model::PropertyText;
using model::PropertyValue;

constexpr std::string_view kParseFailure = "failure parsing CXSMILES extensions";

SmilesError cx_failure() { return SmilesCodecError::Cx{std::string(kParseFailure)}; }

SmilesError lowered_atom_property_error(model::PropertyStoreError error) {
  return SmilesCodecError::AtomProperty{errors::AnyError(std::move(error))};
}

// Query-only records cannot be represented in a molecule: the first one
// fails the whole lowering before anything changes.
std::expected<void, SmilesError> preflight(std::span<const CxRecord* const> records) {
  // The match is exact and covers this list only: "AH_p" fails the block, while "Pol_p" passes
  // here and is handled by lower_atom_labels.
  static constexpr std::string_view kQueryLabels[] = {"M_p",  "X_p",  "Q_e",  "AH_p",
                                                      "MH_p", "QH_p", "XH_p", "star_e"};
  for (const CxRecord* record : records) {
    if (const auto* labels = std::get_if<CxAtomLabelsRecord>(record)) {
      for (const auto& label : labels->labels) {
        if (!label) continue;
        if (std::find(std::begin(kQueryLabels), std::end(kQueryLabels), *label) !=
            std::end(kQueryLabels)) {
          return std::unexpected(SmilesCodecError::UnsupportedCx{
              "CX special query-atom labels require a QueryGraph and are not representable in a "
              "concrete Molecule"});
        }
      }
    } else if (std::holds_alternative<CxUnsaturationRecord>(*record)) {
      return std::unexpected(SmilesCodecError::UnsupportedCx{
          "CX atom-query records require a QueryGraph and are not representable in a concrete "
          "Molecule"});
    } else if (std::holds_alternative<CxRingBondCountsRecord>(*record)) {
      return std::unexpected(SmilesCodecError::UnsupportedCx{
          "CX ring-bond query records require a QueryGraph and are not representable in a "
          "concrete Molecule"});
    } else if (std::holds_alternative<CxSubstitutionCountsRecord>(*record)) {
      return std::unexpected(SmilesCodecError::UnsupportedCx{
          "CX substitution query records require a QueryGraph and are not representable in a "
          "concrete Molecule"});
    }
  }
  return {};
}

// Adds one conformer per record, with a place for each atom. Points pair with atoms by position;
// an atom whose point is missing or not present stays at the origin, and points past the last atom
// are dropped. With 3 atoms and 2 points, the third atom lies at (0, 0, 0).
std::expected<void, SmilesError> lower_coordinates(ParsedGraphCarrier& carrier,
                                                   const CxCoordinatesRecord& record) {
  const std::size_t n = carrier.topology.atoms.size();
  if (n > std::numeric_limits<std::uint32_t>::max()) {
    return std::unexpected(
        SmilesCodecError::Syntax{0, "CX atom count exceeds source unsigned32 domain"});
  }
  model::Conformer3D conformer;
  conformer.id = record.ordinal;
  conformer.coordinates.assign(n, {0.0, 0.0, 0.0});
  bool has_z = false;
  const std::size_t points = std::min(n, record.points.size());
  for (std::size_t k = 0; k < points; ++k) {
    const CxPoint& point = record.points[k];
    if (!point.present) continue;
    conformer.coordinates[k] = {point.x, point.y, point.z};
    // One atom off the plane by more than 0.001 is enough. Z values of 0.0005 throughout leave the
    // conformer flat even when the record says it is 3D.
    if (std::fabs(point.z) > 0.001) has_z = true;
  }
  conformer.is_3d = record.is_3d && has_z;
  // Flat conformers go into the 3D list as well, and only `is_3d` tells them apart. One order
  // entry goes with each conformer.
  model::push_conformer_order_entry(carrier.coordinates, model::CoordinateDimension::ThreeD);
  carrier.coordinates.conformers_3d.push_back(std::move(conformer));
  return {};
}

std::expected<void, SmilesError> lower_atom_labels(ParsedGraphCarrier& carrier,
                                                   const CxAtomLabelsRecord& record) {
  auto& atoms = carrier.topology.atoms;
  // Labels belong to atoms by position, and surplus labels are ignored. An unset or empty label
  // skips its atom without shifting the ones after it.
  const std::size_t count = std::min(atoms.size(), record.labels.size());
  for (std::size_t a = 0; a < count; ++a) {
    const auto& label = record.labels[a];
    if (!label || label->empty()) continue;
    model::PropertyStore& props = atoms[a].body.props;
    if (auto ok = props.insert(PropertyText("atomLabel"), PropertyValue::string(*label)); !ok)
      return std::unexpected(lowered_atom_property_error(ok.error()));
    // These two labels also set a dummy label from their first three characters, so "Pol_p" gives
    // "Pol".
    if (*label == "Mod_p" || *label == "Pol_p") {
      if (auto ok = props.insert(PropertyText("dummyLabel"),
                                 PropertyValue::string(label->substr(0, 3)));
          !ok) {
        return std::unexpected(lowered_atom_property_error(ok.error()));
      }
      if (auto ok = model::remove_computed_property(props, "atomLabel"); !ok)
        return std::unexpected(lowered_atom_property_error(ok.error()));
    }
  }
  return {};
}

std::expected<void, SmilesError> lower_atom_values(ParsedGraphCarrier& carrier,
                                                   const CxAtomValuesRecord& record) {
  auto& atoms = carrier.topology.atoms;
  const std::size_t count = std::min(atoms.size(), record.values.size());
  for (std::size_t a = 0; a < count; ++a) {
    const auto& value = record.values[a];
    if (!value || value->empty()) continue;
    if (auto ok = atoms[a].body.props.insert(PropertyText("molFileValue"),
                                             PropertyValue::string(*value));
        !ok) {
      return std::unexpected(lowered_atom_property_error(ok.error()));
    }
  }
  return {};
}

std::expected<void, SmilesError> lower_atom_props(ParsedGraphCarrier& carrier,
                                                  const CxAtomPropsRecord& record) {
  auto& atoms = carrier.topology.atoms;
  for (const CxAtomProp& entry : record.entries) {
    // Entries name their atom by number, so they may come in any order. One without a name or
    // value, or for an atom beyond the molecule, is passed over and the rest still apply.
    if (entry.name.empty() || entry.value.empty() || entry.atom >= atoms.size()) continue;
    if (auto ok = atoms[entry.atom].body.props.insert(PropertyText(entry.name),
                                                      PropertyValue::string(entry.value));
        !ok) {
      return std::unexpected(lowered_atom_property_error(ok.error()));
    }
  }
  return {};
}

// Overwrites the electron count the atom had and notes the atom in `given` for
// keep_given_radicals. An atom number outside the molecule is skipped. If an atom is named twice,
// the last count stands and the atom is noted twice.
void lower_radicals(ParsedGraphCarrier& carrier, const CxRadicalsRecord& record,
                    std::vector<std::uint64_t>& given) {
  auto& atoms = carrier.topology.atoms;
  for (const CxRadical& entry : record.entries) {
    if (entry.atom >= atoms.size()) continue;
    atoms[entry.atom].body.radical_electrons = entry.electrons;
    given.push_back(entry.atom);
  }
}

// Sanitization recounts the radicals of every atom that takes no implicit
// hydrogens from its bonds, hydrogens and an octet rule, and that count can
// differ from the one the block gives: two electrons on the sulfur of
// C[S]C, which the octet rule sees as closed, would be lost. Such an atom
// takes its hydrogens implicitly instead, when its valences then give it
// exactly the hydrogens written in its bracket (its count of radicals
// included): it is then the atom a CX-SMILES is written from, whose
// hydrogens follow from its valence and its radicals, and sanitization
// keeps its count. Counts the recount agrees with, and brackets no valence
// explains, stay as they are; a failing count or valence is left for
// sanitization to report.
void keep_given_radicals(model::TopologyBlock& topology, std::vector<std::uint64_t>& given) {
  if (given.empty()) return;
  // `unique` drops equal neighbours only, so the sort has to come first: {5, 2, 5} becomes {2, 5,
  // 5} and then {2, 5}.
  std::ranges::sort(given);
  const auto [last, end] = std::ranges::unique(given);
  given.erase(last, end);
  const auto recount = core::assign_radicals(topology);
  if (!recount) return;
  for (const std::uint64_t a : given) {
    model::AtomProperties& body = topology.atoms[a].body;
    if (!body.no_implicit || topology.atoms[a].atomic_number == 0 ||
        a >= recount->radical_electrons.size() ||
        recount->radical_electrons[a] == body.radical_electrons) {
      continue;
    }
    // The valence is worked out from the topology itself, so the two fields are changed there
    // first and `written` keeps what is needed to undo it. For C[S]C, `written` is 0: a result of
    // 0 implicit hydrogens keeps the change, while 1, or a valence that fails, puts both fields
    // back.
    const std::uint8_t written = body.explicit_hydrogens;
    body.no_implicit = false;
    body.explicit_hydrogens = 0;
    const auto valence = core::calc_atom_valence(topology.atoms, topology.bonds,
                                                 topology.adjacency, model::AtomId(a), false);
    if (valence && valence->implicit_hydrogens == written) continue;
    body.no_implicit = true;
    body.explicit_hydrogens = written;
  }
}

// Merges one stereo record into the molecule's groups. `keys` belongs to the whole block and
// passes from record to record, so it must not be reset between them. Atoms beyond the molecule
// are dropped first, and the merge is called even if none are left.
std::expected<void, SmilesError> lower_enhanced_stereo(ParsedGraphCarrier& carrier,
                                                       const CxEnhancedStereoRecord& record,
                                                       std::vector<std::uint32_t>& keys) {
  const std::size_t n = carrier.topology.atoms.size();
  std::vector<model::AtomId> kept;
  kept.reserve(record.atoms.size());
  for (const std::uint64_t atom : record.atoms) {
    if (atom < n) kept.emplace_back(atom);
  }
  const PropertyValue* tracker = carrier.properties.props.get("_sgTracker");
  auto merged = core::merge_into_stereo_group(carrier.topology.stereo_groups, keys, tracker,
                                              record.kind, record.group, std::move(kept));
  if (!merged) {
    if (const auto* group = merged.error().get_if<errors::StereoGroupTrackerError::StereoGroup>()) {
      return std::unexpected(SmilesCodecError::StereoGroup{*group->inner});
    }
    return std::unexpected(SmilesCodecError::Model{merged.error().message()});
  }
  // An engaged result is the complete new list and replaces the old one; an empty one leaves the
  // groups as they are.
  if (*merged) carrier.topology.stereo_groups = std::move(**merged);
  return {};
}

// Writes the entries of the record into a single molecule property, joined by '|'. The text is
// stored after the loop, so an entry that fails leaves no partial property behind.
std::expected<void, SmilesError> lower_link_nodes(ParsedGraphCarrier& carrier,
                                                  const CxLinkNodesRecord& record) {
  const model::TopologyBlock& topology = carrier.topology;
  constexpr std::uint64_t kLimit = std::numeric_limits<std::uint32_t>::max();
  std::string text;
  for (const CxLinkNode& entry : record.entries) {
    if (entry.atom >= topology.atoms.size()) continue;
    std::uint64_t outer1 = entry.outer1;
    std::uint64_t outer2 = entry.outer2;
    // Without written outer atoms they are taken from the adjacency, which decides them only if
    // the atom has exactly two neighbours. Atom 1 in the chain 0-1-2 gets 0 and 2; a chain end,
    // with one neighbour, fails the lowering.
    if (!entry.has_outer) {
      const auto row = model::adjacency_neighbors(topology.adjacency, entry.atom);
      if (row.size() != 2) return std::unexpected(cx_failure());
      outer1 = row[0].neighbor.value;
      outer2 = row[1].neighbor.value;
    }
    if (entry.atom > kLimit || outer1 > kLimit || outer2 > kLimit || entry.min > kLimit ||
        entry.max > kLimit) {
      return std::unexpected(cx_failure());
    }
    if (!text.empty()) text += '|';
    text += cx_link_node_text(entry.atom, outer1, outer2, entry.min, entry.max);
  }
  if (text.empty()) return {};
  if (auto ok = carrier.properties.props.insert(PropertyText("_molLinkNodes"),
                                                PropertyValue::string(std::move(text)));
      !ok) {
    return std::unexpected(SmilesCodecError::MoleculeProperty{ok.error()});
  }
  return {};
}

}  // namespace

// `positions` runs parallel to `records` and may be shorter or empty. The cursor moves before the
// handler runs, so after a failure it holds the position of the record that failed; a record
// without a position leaves it where it was. A preflight failure does not move it.
std::expected<void, SmilesError> lower_cx_records(ParsedGraphCarrier& carrier,
                                                  std::span<const CxRecord* const> records,
                                                  std::span<const std::uint64_t> positions,
                                                  std::uint64_t& cursor) {
  if (auto ok = preflight(records); !ok) return ok;
  std::uint32_t sgroup_counter = 0;
  std::vector<std::uint32_t> stereo_group_keys;
  std::optional<CxBondTable> bond_table;
  std::vector<std::uint64_t> radical_atoms;
  // The table is built at the first record that needs it, so a block without such records costs no
  // walk over the bonds. Later records get the same table.
  const auto bonds = [&]() -> const CxBondTable& {
    if (!bond_table) bond_table = CxBondTable::build(carrier.topology);
    return *bond_table;
  };
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (i < positions.size()) cursor = positions[i];
    const CxRecord& record = *records[i];
    // Starts as a success, which is what a radicals record, whose handler returns nothing, leaves
    // in place.
    std::expected<void, SmilesError> applied;
    if (const auto* r = std::get_if<CxCoordinatesRecord>(&record)) {
      applied = lower_coordinates(carrier, *r);
    } else if (const auto* r = std::get_if<CxAtomLabelsRecord>(&record)) {
      applied = lower_atom_labels(carrier, *r);
    } else if (const auto* r = std::get_if<CxAtomValuesRecord>(&record)) {
      applied = lower_atom_values(carrier, *r);
    } else if (const auto* r = std::get_if<CxAtomPropsRecord>(&record)) {
      applied = lower_atom_props(carrier, *r);
    } else if (const auto* r = std::get_if<CxCoordinateBondsRecord>(&record)) {
      applied = lower_cx_coordinate_bonds(carrier, *r, bonds());
    } else if (const auto* r = std::get_if<CxZeroBondsRecord>(&record)) {
      applied = lower_cx_zero_bonds(carrier, *r, bonds());
    } else if (const auto* r = std::get_if<CxEnhancedStereoRecord>(&record)) {
      applied = lower_enhanced_stereo(carrier, *r, stereo_group_keys);
    } else if (const auto* r = std::get_if<CxLinkNodesRecord>(&record)) {
      applied = lower_link_nodes(carrier, *r);
    } else if (const auto* r = std::get_if<CxDataSGroupRecord>(&record)) {
      applied = lower_cx_data_sgroup(carrier, *r, sgroup_counter);
    } else if (const auto* r = std::get_if<CxSGroupHierarchyRecord>(&record)) {
      applied = lower_cx_sgroup_hierarchy(carrier, *r);
    } else if (const auto* r = std::get_if<CxPolymerSGroupRecord>(&record)) {
      applied = lower_cx_polymer_sgroup(carrier, *r, sgroup_counter);
    } else if (const auto* r = std::get_if<CxVariableAttachmentsRecord>(&record)) {
      applied = lower_cx_variable_attachments(carrier, *r);
    } else if (const auto* r = std::get_if<CxWedgesRecord>(&record)) {
      applied = lower_cx_wedges(carrier, *r, bonds());
    } else if (const auto* r = std::get_if<CxDoubleBondStereoRecord>(&record)) {
      applied = lower_cx_double_bond_stereo(carrier, *r, bonds());
    } else if (const auto* r = std::get_if<CxRadicalsRecord>(&record)) {
      lower_radicals(carrier, *r, radical_atoms);
    }
    if (!applied) return applied;
  }
  // Records only turn bonds or change their orders, which leaves the
  // adjacency as it is; it is only built when the reader left none.
  const model::TopologyBlock& built = carrier.topology;
  // A built adjacency has one offset more than there are atoms and two entries for each bond: 3
  // atoms and 2 bonds need 4 offsets and 4 entries. Only the sizes are compared, not the contents.
  if (built.adjacency.offsets.size() != built.atoms.size() + 1 ||
      built.adjacency.entries.size() != 2 * built.bonds.size()) {
    if (auto ok = rebuild_cx_adjacency(carrier.topology); !ok) return ok;
  }
  // This waits until all records are in, since a radicals record may come before one that changes
  // a bond order, and its valence step reads the adjacency settled above.
  keep_given_radicals(carrier.topology, radical_atoms);
  model::CoordinateBlock& coordinates = carrier.coordinates;
  // Any 3D conformer decides the dimension, also when 2D ones are present. With neither, an
  // earlier value is cleared so that it does not outlive its coordinates.
  if (!coordinates.conformers_3d.empty()) {
    coordinates.source_coordinate_dim = model::CoordinateDimension::ThreeD;
  } else if (coordinates.conformers_2d.empty()) {
    coordinates.source_coordinate_dim.reset();
  } else {
    coordinates.source_coordinate_dim = model::CoordinateDimension::TwoD;
  }
  return {};
}

std::expected<void, SmilesError> lower_cx_records(ParsedGraphCarrier& carrier,
                                                  std::span<const CxRecord> records) {
  // A block seldom has more records than fit on the stack.
  std::array<const CxRecord*, 8> held{};
  std::vector<const CxRecord*> many;
  std::span<const CxRecord*> pointers(held.data(), records.size());
  if (records.size() > held.size()) {
    many.resize(records.size());
    pointers = many;
  }
  for (std::size_t i = 0; i < records.size(); ++i) pointers[i] = &records[i];
  std::uint64_t cursor = 0;
  return lower_cx_records(carrier, pointers, {}, cursor);
}

// Lowers the records the reader finished, then reports how the reading ended. Complete records are
// thus applied even if the block broke off later, and a lowering error comes before the parse
// error: the cursor then stays where lowering left it.
std::expected<void, SmilesError> lower_cx_records_with_progress(ParsedGraphCarrier& carrier,
                                                                const CxExtensions& extensions,
                                                                std::uint64_t& cursor) {
  std::vector<const CxRecord*> records;
  std::vector<std::uint64_t> positions;
  for (const CxProgressEvent& event : extensions.progress) {
    // Skipping an event adds to neither list, so positions[i] stays the position of records[i].
    if (event.status != CxProgressStatus::Complete) continue;
    if (event.record >= extensions.records.size()) continue;
    records.push_back(&extensions.records[event.record]);
    positions.push_back(event.position);
  }
  if (auto ok = lower_cx_records(carrier, records, positions, cursor); !ok) return ok;
  cursor = extensions.stop_position;
  if (extensions.complete) return {};
  write_cx_diagnostic(extensions);
  if (extensions.error) return std::unexpected(SmilesCodecError::Cx{extensions.error->display()});
  return std::unexpected(cx_failure());
}

// Gives the parse result without a molecule. The diagnostic call is made for complete blocks too,
// unlike in lower_cx_records_with_progress. An incomplete block returns the reader's error or, if
// there is none, the general failure text with the stop position.
std::expected<void, CxParseError> finish_cx_parse(const CxExtensions& extensions) {
  write_cx_diagnostic(extensions);
  if (extensions.complete) return {};
  if (extensions.error) return std::unexpected(*extensions.error);
  return std::unexpected(CxParseError{std::string(kParseFailure), extensions.stop_position});
}

// Tells whether two separate stereo records of the same kind and group number share an atom of the
// molecule. Atoms {0, 2} and {2, 4} clash at 2; under different group numbers they do not. An atom
// repeated within one record is not looked for.
bool cx_stereo_groups_conflict(std::span<const CxRecord> records, std::uint64_t atom_count) {
  const CxEnhancedStereoRecord* previous[64];
  std::size_t count = 0;
  std::vector<const CxEnhancedStereoRecord*> many;
  for (const CxRecord& record : records) {
    const auto* group = std::get_if<CxEnhancedStereoRecord>(&record);
    if (group == nullptr) continue;
    if (count < std::size(previous)) {
      previous[count++] = group;
    } else {
      many.push_back(group);
    }
  }
  // `many` holds only the records after the 64th, so the first 64 are put in front: with 65
  // records it grows from 1 entry to 65, in record order. With 64 or fewer it stays empty and the
  // array is used alone.
  if (!many.empty()) many.insert(many.begin(), previous, previous + count);
  const std::span<const CxEnhancedStereoRecord* const> groups =
      many.empty() ? std::span<const CxEnhancedStereoRecord* const>(previous, count)
                   : std::span<const CxEnhancedStereoRecord* const>(many);
  for (std::size_t i = 0; i < groups.size(); ++i) {
    for (std::size_t j = i + 1; j < groups.size(); ++j) {
      if (groups[i]->kind != groups[j]->kind || groups[i]->group != groups[j]->group) continue;
      for (const std::uint64_t a : groups[i]->atoms) {
        if (a >= atom_count) continue;
        if (std::find(groups[j]->atoms.begin(), groups[j]->atoms.end(), a) !=
            groups[j]->atoms.end()) {
          return true;
        }
      }
    }
  }
  return false;
}

}  // namespace tarvex::smiles
