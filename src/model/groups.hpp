// Substance groups and stereo groups.
//
// Substance groups (superatoms, data groups, polymer repeat units, mixtures,
// ...) name sets of atoms and bonds with a kind, display data and properties.
// Stereo groups (enhanced stereo: absolute, "or", "and") name atoms and bonds
// whose configuration is known together. Both follow edits through index maps:
// a substance group that loses any member disappears whole; a stereo group
// loses removed members and disappears only when empty.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "model/errors.hpp"
#include "model/ids.hpp"
#include "model/property_value.hpp"

namespace tarvex::model {

// The kind of a substance group: fourteen named members and `Generic`, which
// carries a text.
enum class SubstanceGroupKindCode : std::uint8_t {
  Data = 0,
  Superatom = 1,
  MultipleGroup = 2,
  StructuralRepeatUnit = 3,
  Monomer = 4,
  Copolymer = 5,
  Crosslink = 6,
  Graft = 7,
  Modification = 8,
  Mer = 9,
  AnyPolymer = 10,
  MixtureComponent = 11,
  Mixture = 12,
  Formulation = 13,
  Generic = 14,
};

struct SubstanceGroupKind {
  SubstanceGroupKindCode code = SubstanceGroupKindCode::Data;
  // The kind's text; used only when `code` is Generic.
  std::string generic_text;
  friend bool operator==(const SubstanceGroupKind&, const SubstanceGroupKind&) = default;
};

std::string_view name(SubstanceGroupKindCode code);

enum class SGroupBondRole : std::uint8_t { Crossing = 0, Contained = 1 };

enum class SGroupConnectionCode : std::uint8_t {
  HeadToHead = 0,
  HeadToTail = 1,
  Either = 2,
  Unknown = 3,
};

struct SGroupConnection {
  SGroupConnectionCode code = SGroupConnectionCode::HeadToHead;
  // The unrecognised text; used only when `code` is Unknown.
  std::string unknown_text;
  friend bool operator==(const SGroupConnection&, const SGroupConnection&) = default;
};

enum class SGroupBracketStyleCode : std::uint8_t {
  Bracket = 0,
  Parenthesis = 1,
  None = 2,
  Unknown = 3,
};

struct SGroupBracketStyle {
  SGroupBracketStyleCode code = SGroupBracketStyleCode::Bracket;
  // The unrecognised text; used only when `code` is Unknown.
  std::string unknown_text;
  friend bool operator==(const SGroupBracketStyle&, const SGroupBracketStyle&) = default;
};

struct SGroupBracket {
  std::array<std::array<double, 3>, 3> points{};
  friend bool operator==(const SGroupBracket&, const SGroupBracket&) = default;
};

struct SGroupDisplay {
  std::vector<SGroupBracket> brackets;
  std::optional<std::pair<double, double>> field_position;
  std::optional<std::string> display_tag;
  friend bool operator==(const SGroupDisplay&, const SGroupDisplay&) = default;
};

// The description of a data group.
struct SGroupData {
  std::string field_name;
  std::string field_type;
  std::string field_info;
  std::string field_display;
  std::string units;
  std::string query_type;
  std::string query_op;
  std::vector<std::string> values;
  friend bool operator==(const SGroupData&, const SGroupData&) = default;
};

struct SGroupAttachPoint {
  AtomId atom;
  std::optional<AtomId> leaving_atom;
  std::string label;
  std::uint32_t order = 0;
  friend bool operator==(const SGroupAttachPoint&, const SGroupAttachPoint&) = default;
};

struct SGroupCState {
  BondId bond;
  std::array<double, 3> vector{};
  friend bool operator==(const SGroupCState&, const SGroupCState&) = default;
};

struct SubstanceGroup {
  // Equal to the group's position in its topology.
  SubstanceGroupId id;
  std::optional<std::uint32_t> orvane_sequence_id;
  std::optional<std::uint32_t> external_id;
  SubstanceGroupKind kind;
  std::vector<AtomId> atoms;
  std::vector<BondId> bonds;
  // Every key is a member of `bonds`.
  std::map<BondId, SGroupBondRole> bond_roles;
  std::vector<BondId> head_crossing_bonds;
  std::vector<BondId> crossing_bond_correspondence;
  std::vector<AtomId> parent_atoms;
  // Position of the parent group.
  std::optional<SubstanceGroupId> parent;
  std::optional<std::string> label;
  std::optional<SGroupConnection> connection;
  std::optional<std::string> subtype;
  std::optional<SGroupBracketStyle> bracket_style;
  std::optional<std::string> expansion_state;
  std::optional<std::string> class_name;  // the group's "class"
  std::optional<std::uint32_t> component_number;
  std::optional<SGroupDisplay> display;
  std::optional<SGroupData> data;
  std::vector<SGroupAttachPoint> attach_points;
  std::vector<SGroupCState> cstates;
  // May hold the raw molfile hierarchy keys "PARENT" and "index".
  PropertyStore props;
  std::vector<PropertyText> data_fields;
  friend bool operator==(const SubstanceGroup&, const SubstanceGroup&) = default;
};

// Builder steps: each takes a group and one new list or value and returns
// the group with it replaced.
SubstanceGroup sgroup_with_atoms(SubstanceGroup group, std::vector<AtomId> atoms);
// Also drops the bond roles of bonds no longer listed.
SubstanceGroup sgroup_with_bonds(SubstanceGroup group, std::vector<BondId> bonds);
SubstanceGroup sgroup_with_parent_atoms(SubstanceGroup group, std::vector<AtomId> parent_atoms);
SubstanceGroup sgroup_with_head_crossing_bonds(SubstanceGroup group, std::vector<BondId> bonds);
SubstanceGroup sgroup_with_crossing_bond_correspondence(SubstanceGroup group,
                                                        std::vector<BondId> bonds);
SubstanceGroup sgroup_with_cstates(SubstanceGroup group, std::vector<SGroupCState> cstates);
SubstanceGroup sgroup_with_attach_points(SubstanceGroup group,
                                         std::vector<SGroupAttachPoint> attach_points);
SubstanceGroup sgroup_with_display(SubstanceGroup group, std::optional<SGroupDisplay> display);
SubstanceGroup sgroup_with_connection(SubstanceGroup group,
                                      std::optional<SGroupConnection> connection);
void set_substance_group_connection(SubstanceGroup& group,
                                    std::optional<SGroupConnection> connection);
SubstanceGroup sgroup_with_bracket_style(SubstanceGroup group,
                                         std::optional<SGroupBracketStyle> style);
void sgroup_set_bracket_style(SubstanceGroup& group, std::optional<SGroupBracketStyle> style);

// An old-to-new row map: one entry per old row, absent for a removed row.
using IndexMapView = std::span<const std::optional<std::uint64_t>>;

// Whether every atom and bond the group refers to has a new index.
bool substance_group_survives(const SubstanceGroup& group, IndexMapView atom_old_to_new,
                              IndexMapView bond_old_to_new);

// The group in the new numbering with id `new_id`, or nothing when any
// reference (member, parent, bond-role key, attach point, cstate) has no new
// index. Only Contained bond roles are carried over.
std::optional<SubstanceGroup> remap_substance_group_through_index_maps(
    const SubstanceGroup& group, SubstanceGroupId new_id, IndexMapView atom_old_to_new,
    IndexMapView bond_old_to_new, IndexMapView group_old_to_new);

enum class StereoGroupKind : std::uint8_t { Absolute = 0, Or = 1, And = 2 };

std::string_view name(StereoGroupKind kind);

// No atom and no bond occurs twice in one group.
struct StereoGroup {
  // The group's read id.
  std::optional<std::uint32_t> id;
  std::uint32_t write_id = 0;
  StereoGroupKind kind = StereoGroupKind::Absolute;
  std::vector<AtomId> atoms;
  std::vector<BondId> bonds;
  friend bool operator==(const StereoGroup&, const StereoGroup&) = default;
};

// A group with no read id and write id 0, or the first repeated member
// (atoms are checked before bonds).
std::expected<StereoGroup, StereoGroupMemberError> new_stereo_group(StereoGroupKind kind,
                                                                    std::vector<AtomId> atoms,
                                                                    std::vector<BondId> bonds);

// Removes the first occurrence of the bond, if any.
void remove_bond_from_stereo_group(StereoGroup& group, BondId bond);

// The group after an edit: removed members dropped, the others renumbered.
// Nothing when it is left empty or a kept member has no new index.
std::expected<std::optional<StereoGroup>, StereoGroupMemberError> remap_stereo_group(
    const StereoGroup& group, std::span<const bool> removed_atoms,
    std::span<const bool> removed_bonds, IndexMapView atom_old_to_new,
    IndexMapView bond_old_to_new);

}  // namespace tarvex::model
