// Source identifiers of biomolecular structures: the names and numbers that
// files give chains, residues and atoms (PDB chain letters, residue names
// and numbers with insertion codes, atom names, alternate locations, serial
// numbers and the mmCIF label identifiers), as opposed to the 32-bit row ids
// the structure tables use inside the library.
//
// Chain, residue and atom names are short ASCII names of at most four bytes
// with a length, stored as read: a PDB atom name keeps its blanks (" CA ").
// Their trimmed text is what a structure read from PDB shows; one read from
// any other format shows the name as stored.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace tarvex::bio {

// The format a structure was read from; the codes are their declared positions.
enum class BioCoordinateFormat : std::uint8_t {
  Unknown = 0,
  Detect = 1,
  Pdb = 2,
  Mmcif = 3,
  Mmjson = 4,
  ChemComp = 5,
};

// Up to four ASCII bytes and their count; bytes past the count are zero.
struct ShortName {
  std::array<std::uint8_t, 4> bytes{};
  std::uint8_t len = 0;

  [[nodiscard]] std::string_view text() const {
    return {reinterpret_cast<const char*>(bytes.data()), len};
  }
  [[nodiscard]] bool empty() const { return len == 0; }
  friend bool operator==(const ShortName&, const ShortName&) = default;
};

using PdbChainId = ShortName;
using ResidueName = ShortName;
using AtomName = ShortName;

// A failed packing: the input was longer than four bytes or held a byte of
// 0x80 or above. Carries the input's length.
struct PackAscii4Failure {
  std::uint64_t input_len = 0;
  friend bool operator==(const PackAscii4Failure&, const PackAscii4Failure&) = default;
};

// Inline: readers pack a chain and a residue name for every atom.
inline std::expected<ShortName, PackAscii4Failure> pack_ascii4(std::string_view bytes) {
  if (bytes.size() > 4) return std::unexpected(PackAscii4Failure{bytes.size()});
  ShortName name;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<std::uint8_t>(bytes[i]);
    if (byte >= 0x80) return std::unexpected(PackAscii4Failure{bytes.size()});
    name.bytes[i] = byte;
  }
  name.len = static_cast<std::uint8_t>(bytes.size());
  return name;
}

// The trimmed text of a name: leading blanks skipped, cut at the first NUL,
// line feed or carriage return, trailing blanks removed.
std::string_view trimmed_name_text(const ShortName& name);
// The trimmed text for a structure read from PDB, the plain text otherwise.
std::string_view atom_name_text(const AtomName& name, BioCoordinateFormat format);
std::string_view residue_name_text(const ResidueName& name, BioCoordinateFormat format);

using AltLocLabel = std::uint8_t;
using PdbAtomSerial = std::int32_t;

// A residue number of the source with its insertion code. A `seq_num` of
// the smallest i32 means that the id has no number.
struct PdbSeqId {
  static constexpr std::int32_t kNoNumber = INT32_MIN;
  std::int32_t seq_num = kNoNumber;
  std::optional<std::uint8_t> ins_code;
  [[nodiscard]] bool has_number() const { return seq_num != kNoNumber; }
  friend bool operator==(const PdbSeqId&, const PdbSeqId&) = default;
};

// A PDB segment: four bytes; its text ends after its last byte that is
// neither NUL nor a space.
struct SegmentId {
  std::array<std::uint8_t, 4> bytes{};
  [[nodiscard]] std::string_view text() const;
  friend bool operator==(const SegmentId&, const SegmentId&) = default;
};

struct AtomSourceIds {
  std::optional<PdbAtomSerial> serial;
  friend bool operator==(const AtomSourceIds&, const AtomSourceIds&) = default;
};

struct ResidueSourceIds {
  std::optional<PdbSeqId> seq_id;
  std::optional<std::int32_t> label_seq_id;
  std::optional<std::string> subchain_id;
  SegmentId segment_id;
  std::optional<std::string> label_entity_id;
  friend bool operator==(const ResidueSourceIds&, const ResidueSourceIds&) = default;
};

struct ChainSourceIds {
  std::optional<PdbChainId> auth_chain_id;
  std::optional<std::string> label_asym_id;
  friend bool operator==(const ChainSourceIds&, const ChainSourceIds&) = default;
};

struct EntitySourceIds {
  std::string source_entity_id;
  friend bool operator==(const EntitySourceIds&, const EntitySourceIds&) = default;
};

// A residue as the source names it.
struct ResidueAddress {
  std::optional<std::int32_t> sequence_number;
  std::optional<std::uint8_t> insertion_code;
  SegmentId segment;
  ResidueName name;
  friend bool operator==(const ResidueAddress&, const ResidueAddress&) = default;
};

// An atom as the source names it; `altloc` 0 is none and '*' any.
struct AtomAddress {
  PdbChainId chain_name;
  ResidueAddress residue;
  std::string logical_atom_name;
  std::uint8_t altloc = 0;
  friend bool operator==(const AtomAddress&, const AtomAddress&) = default;
};

// Equal numbers (or both absent), insertion codes equal with bit 0x20
// cleared (so "a" equals "A" and a blank code an absent one), equal segment
// texts and equal names.
bool residue_address_eq(const ResidueAddress& a, const ResidueAddress& b);

}  // namespace tarvex::bio
