// The decoded records of an archive 2: what the two codec readers produce from
// the NativeStateV2 and DerivedState sections, before the checks that turn
// them into the molecule's blocks.
//
// Records are keyed by field number in the bytes; in memory they hold their
// values in the model's own types wherever a field maps onto a model field
// unchanged (an atom's charge, a bond's flags, a conformer's coordinates), so
// that a successful read moves them into the molecule without copying. What
// the conversion still has to check is kept aside in its stored form: property
// rows with their computed flags, the two stereo-reference forms of a bond,
// bond roles and group properties, ring tables with their stored extents.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/rings/ring_info.hpp"
#include "archive/pickle_errors.hpp"
#include "model/atom.hpp"
#include "model/bond.hpp"
#include "model/coordinates.hpp"
#include "model/groups.hpp"
#include "model/molecule_properties.hpp"
#include "model/property_value.hpp"
#include "ringdecomposer/decomposition.hpp"

namespace tarvex::archive {

// One property of an atom, a bond or the molecule.
struct PropertyRow {
  std::string key;
  model::PropertyValue value;
  bool computed = false;
};
using PropertyRows = std::vector<PropertyRow>;
using TextPairs = std::vector<std::pair<std::string, std::string>>;

// The properties of an atom or a bond go straight into its store as they
// are read; what the conversion would refuse about them is kept here and
// reported when the record is converted: a repeated key, else the first row
// the store refused.
struct PropertyFault {
  bool duplicate = false;
  std::optional<std::string> refused;  // InvalidMolecule text
};

struct Conformer2Record {
  model::Conformer2D conformer;  // its text properties are in `props`
  TextPairs props;
};

struct Conformer3Record {
  model::Conformer3D conformer;
  TextPairs props;
};

struct StereoRecord {
  std::optional<std::uint32_t> id;
  std::uint32_t write_id = 0;
  model::StereoGroupKind kind = model::StereoGroupKind::Absolute;
  std::vector<model::AtomId> atoms;
  std::vector<model::BondId> bonds;
};

struct PropertyListRecord {
  model::SdfPropertyListTarget target = model::SdfPropertyListTarget::Atom;
  std::string name;
  std::vector<std::optional<model::PropertyValue>> values;
};

struct SGroupRecord {
  // Every field but `bond_roles` and `props`; `bonds` not yet applied
  // through the builder step.
  model::SubstanceGroup group;
  std::vector<std::pair<std::uint64_t, model::SGroupBondRole>> roles;
  std::vector<std::pair<std::string, model::PropertyValue>> props;
};

struct MoleculeStateRecord {
  // The atom and bond rows, ids set, each checked as it was read: the rows
  // are those of the topology, and the first row the conversion refuses is
  // kept with its error, to be reported after every section has been read.
  std::vector<model::Atom> atoms;
  std::optional<errors::PickleError> atom_fault;
  std::vector<model::Bond> bonds;
  std::optional<errors::PickleError> bond_fault;
  std::vector<Conformer2Record> conformers_2d;
  std::vector<Conformer3Record> conformers_3d;
  std::optional<model::CoordinateDimension> dimension;
  // Model codes: 0 for a 2D, 1 for a 3D conformer.
  std::optional<std::vector<std::uint8_t>> conformer_order;
  std::vector<SGroupRecord> substance_groups;
  std::vector<StereoRecord> stereo_groups;
  std::optional<std::string> name;
  PropertyRows properties;
  // Instead of the rows: the store that rows of the same bytes gave before.
  std::optional<model::PropertyStore> property_store;
  // The bytes of the rows (wire codec), to keep the store they give, and
  // where in them the first small number lies (offset and width, 0 for none).
  std::span<const std::uint8_t> property_bytes;
  std::size_t property_varying_at = 0;
  std::size_t property_varying_width = 0;
  TextPairs sdf_data_fields;
  std::vector<PropertyListRecord> sdf_property_lists;
};

// ---- derived state --------------------------------------------------------------

struct RdlGraphRecord {
  std::uint64_t node_count = 0;
  std::vector<std::array<std::uint64_t, 2>> edges;
};

struct RdlComponentRecord {
  RdlGraphRecord graph;
  std::vector<std::uint64_t> node_map;
  std::vector<std::uint64_t> edge_map;
  std::vector<std::vector<std::optional<std::uint64_t>>> predecessor;
  std::vector<std::vector<std::optional<std::uint64_t>>> distance;
  std::vector<std::vector<bool>> reachable;
  std::vector<std::vector<std::vector<std::uint64_t>>> directed_paths;
  std::vector<ringdecomposer::CycleFamily> families;
  std::vector<std::uint64_t> nof_protos;
  std::vector<std::vector<std::vector<bool>>> relations;
  std::vector<std::vector<std::uint64_t>> urfs;
};

struct RdlRecord {
  RdlGraphRecord graph;
  core::IndexRows urf_nodes;
  core::IndexRows urf_edges;
  double relevant_cycle_count = 0.0;  // bit pattern as stored
  std::vector<RdlComponentRecord> components;
};

// The stored tables of a ring record, their rows read straight into the
// flat form the ring information keeps. An index of 2^32 or more is held as
// 2^32 - 1: every index is checked against an extent or a ring count of at
// most a million before anything else reads it, so the held value is refused
// exactly where, and with the text with which, the stored one would be.
struct RingTablesRecord {
  bool initialized = false;
  core::RingFindType find_type = core::RingFindType::NotSearched;
  std::uint64_t atom_count = 0;
  std::uint64_t bond_count = 0;
  core::RingRows atom_rings;
  core::RingRows bond_rings;
  core::RingRows atom_ring_families;
  core::RingRows bond_ring_families;
  std::optional<std::uint64_t> relevant_cycle_count;
  std::vector<std::vector<bool>> fused_rings;
  std::vector<std::uint64_t> num_fused_bonds;
};

struct RingRecord {
  // The stored tables; `atom_count` and `bond_count` hold the two extents.
  RingTablesRecord tables;
  std::optional<RdlRecord> decomposition;
  std::optional<core::RingRows> atom_members;
  std::optional<core::RingRows> bond_members;
  // Whether the membership rows were found, as they were read, to be the
  // rows the ring rows and extent read before them imply (which the
  // conversion then need not check again).
  bool atom_members_implied = false;
  bool bond_members_implied = false;
  // Where the reader makes the ring tables and the conversion the membership
  // rows: one allocation for all six when they fit.
  core::RingPool pool;
};

// The two signed lists as the valence cache keeps them (their 32-bit
// patterns).
struct ValenceRecord {
  std::vector<std::uint32_t> explicit_valence;
  std::vector<std::uint32_t> implicit_hydrogens;
};

struct DerivedStateRecord {
  std::uint16_t validity = 0;
  std::optional<RingRecord> primary;
  std::optional<RingRecord> secondary;
  std::optional<ValenceRecord> valence;
};

}  // namespace tarvex::archive
