// Atom rows.
//
// An atom row is its id, its atomic number and the twenty-field body
// `AtomProperties`. Rows are values: copying one copies every list, text and
// property store in it (property stores share their entries until changed).
// The body keeps its frequent fields inline and its rare ones (residue
// record, template attachment order, tracked hydrogens, properties) out of
// line, so that a plain atom row is 104 bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/enums.hpp"
#include "model/ids.hpp"
#include "model/out_of_line.hpp"
#include "model/property_value.hpp"

namespace tarvex::model {

// The residue record of an atom read from or written to PDB-style sources.
struct AtomPdbResidueInfo {
  std::string atom_name;
  std::int32_t serial_number = 0;
  std::string alt_loc;
  std::string residue_name;
  std::int32_t residue_number = 0;
  std::string chain_id;
  std::string insertion_code;
  double occupancy = 0.0;
  double temp_factor = 0.0;
  bool is_hetero_atom = false;
  std::uint32_t secondary_structure = 0;
  std::uint32_t segment_number = 0;
  PropertyText monomer_class;

  // Every field equal: texts byte for byte, occupancy and temp_factor by bit
  // pattern (a NaN equals the same NaN, 0.0 is not -0.0).
  friend bool operator==(const AtomPdbResidueInfo& a, const AtomPdbResidueInfo& b);
};

// The same as `a == b`.
bool pdb_residue_info_eq(const AtomPdbResidueInfo& a, const AtomPdbResidueInfo& b);

// The valences the source of an atom recorded; a negative value is absent.
struct SourceAtomValenceFacts {
  std::int8_t explicit_valence = -1;
  std::int8_t implicit_valence = -1;
  friend bool operator==(const SourceAtomValenceFacts&, const SourceAtomValenceFacts&) = default;
};

// One entry of a reaction-template attachment ordering.
struct TemplateAttachment {
  AtomId target;
  std::string label;
  friend bool operator==(const TemplateAttachment&, const TemplateAttachment&) = default;
};

// A non-empty list of attachments in recorded order; no target and no label
// repeats, and every target is an atom of the owning topology.
struct TemplateAttachmentOrder {
  std::vector<TemplateAttachment> entries;
  friend bool operator==(const TemplateAttachmentOrder&, const TemplateAttachmentOrder&) = default;
};

// The body of an atom row. Fields are grouped by size (the one-byte flags
// and counts first, then the four-byte optionals, then the eight-byte
// handles) so that the row carries no padding between them.
struct AtomProperties {
  std::int8_t formal_charge = 0;
  // Hydrogens stored on the atom, not counting separate hydrogen vertices.
  std::uint8_t explicit_hydrogens = 0;
  ChiralTag chiral_tag = ChiralTag::Unspecified;
  bool unknown_stereo = false;
  bool implicit_hydrogen = false;
  bool is_aromatic = false;
  // Implicit hydrogen addition is disabled for the atom.
  bool no_implicit = false;
  std::uint8_t radical_electrons = 0;
  Hybridization hybridization = Hybridization::Unspecified;
  SourceAtomValenceFacts source_valence_facts;
  std::optional<std::uint16_t> isotope;
  // Permutation code of non-tetrahedral stereo.
  std::optional<std::uint32_t> chiral_permutation;
  std::optional<std::int32_t> mol_parity;
  std::optional<std::int32_t> mol_inversion_flag;
  std::optional<std::uint32_t> atom_map;
  // Mass numbers of isotopic hydrogens that hydrogen removal tracked here.
  CompactVector<std::uint16_t> tracked_isotopic_hydrogens;
  // Flag bits carried with the row; no model operation reads them.
  std::uint64_t temporary_flags = 0;
  PropertyStore props;
  // Rare: held out of line, one pointer while absent.
  OutOfLine<AtomPdbResidueInfo> pdb_residue_info;
  OutOfLine<TemplateAttachmentOrder> template_attachment_order;

  // Every field equal; property values and residue records by their own
  // rules (doubles by bit pattern).
  friend bool operator==(const AtomProperties&, const AtomProperties&) = default;
};
static_assert(sizeof(AtomProperties) <= 88, "an atom row body fits in 88 bytes");

// One atom row of a topology. The body's fields are read through `body`.
struct Atom {
  AtomId id;
  // An Element value; 0 for a dummy atom.
  std::uint8_t atomic_number = 0;
  AtomProperties body;

  friend bool operator==(const Atom&, const Atom&) = default;
};

// Debug forms: the type name and every field by name, in a fixed order.
std::string debug_string(const AtomPdbResidueInfo& info);
std::string debug_string(const TemplateAttachmentOrder& order);
std::string debug_string(const AtomProperties& body);
std::string debug_string(const Atom& atom);

}  // namespace tarvex::model
