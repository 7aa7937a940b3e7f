// The field readers of fixed-column PDB records: the source number grammar
// for real numbers, the text and integer field rules, hybrid-36 serials and
// residue numbers, residue identities, element symbols (given, or guessed
// from the atom name), matrix rows and dates. They work on bytes, never fail
// on malformed numbers (they report that there is none) and never read past
// the field; bytes past the end of a line read as NUL.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "bio/records.hpp"
#include "bio/source_ids.hpp"

namespace tarvex::bio {

struct SourceNumber {
  double value = 0.0;
  std::uint64_t consumed = 0;
  std::uint8_t status = 0;  // 0 no number, 1 out of range, 2 in range
  bool parsed = false;
};

SourceNumber parse_source_number(std::string_view field);
// Leading whitespace skipped, cut at NUL, LF or CR, trailing whitespace removed.
std::string_view pdb_text_field(std::string_view field);
// Optional sign and digits after leading whitespace; no digits gives 0.
std::int32_t pdb_integer_field(std::string_view field);

// A line of a PDB text as the reader holds it: the bytes up to its length,
// and NUL past them.
class PdbLine {
 public:
  explicit PdbLine(std::string_view bytes) : bytes_(bytes) {}
  [[nodiscard]] std::size_t size() const { return bytes_.size(); }
  [[nodiscard]] std::uint8_t at(std::size_t i) const {
    return i < bytes_.size() ? static_cast<std::uint8_t>(bytes_[i]) : 0;
  }
  // The bytes at [offset, offset + width) that lie inside the line.
  [[nodiscard]] std::string_view field(std::size_t offset, std::size_t width) const {
    if (offset >= bytes_.size()) return {};
    return bytes_.substr(offset, width);
  }
  [[nodiscard]] std::string_view bytes() const { return bytes_; }

 private:
  std::string_view bytes_;
};

// Five columns at `offset`: decimal, or hybrid-36 when the first byte is a
// letter (A0000 is 100000). Never fails.
std::int32_t read_serial(const PdbLine& line, std::size_t offset);

struct PdbSeqRead {
  std::optional<std::int32_t> number;
  std::optional<std::uint8_t> ins_code;
};
// Four number columns and one insertion-code column at `offset`; nothing
// when a decimal number does not fit 32 bits.
std::optional<PdbSeqRead> read_seq_id(const PdbLine& line, std::size_t offset);

struct PdbResidueKeyError {
  struct SequenceIdNotRepresentable {};
  struct ResidueNameTooWide {
    std::uint64_t width;
  };
  struct ResidueNameNotAscii {
    std::uint8_t byte;
  };
  struct SegmentTooWide {
    std::uint64_t width;
  };
  struct SegmentNotAscii {
    std::uint8_t byte;
  };
  struct SegmentNotRepresentable {};
  std::variant<SequenceIdNotRepresentable, ResidueNameTooWide, ResidueNameNotAscii,
               SegmentTooWide, SegmentNotAscii, SegmentNotRepresentable>
      kind;
  // "ResidueNameNotAscii { byte: 200 }".
  [[nodiscard]] std::string debug() const;
};

struct PdbResidueIdentity {
  std::optional<std::int32_t> number;
  std::optional<std::uint8_t> ins_code;
  ResidueName name;
};
// The number and insertion code at `seq_offset`, the name from the three
// columns at `name_offset`.
std::variant<PdbResidueIdentity, PdbResidueKeyError> read_res_id(const PdbLine& line,
                                                                 std::size_t seq_offset,
                                                                 std::size_t name_offset);

// Nothing when the value overflows 32 bits.
std::optional<std::int32_t> read_checked_int(std::string_view field);

struct PdbElement {
  std::uint8_t atomic_number = 0;
  bool deuterium = false;
  friend bool operator==(const PdbElement&, const PdbElement&) = default;
};
PdbElement element_from_symbol_field(std::uint8_t c1, std::uint8_t c2);
PdbElement infer_element_from_atom_name(const std::array<std::uint8_t, 4>& name);

// Fills row n of `transform` from an ORIGXn, SCALEn or MTRIXn line and
// returns n; rows other than 1 to 3 and short lines change nothing.
int read_matrix_row(const PdbLine& line, BioTransform& transform);

// "28-MAR-07" to "2007-03-28"; empty when the text holds no date.
std::string pdb_date_to_iso(std::string_view text);

}  // namespace tarvex::bio
