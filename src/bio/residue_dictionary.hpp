// The built-in residue dictionary: 368 entries (amino acids, nucleotides,
// water, buffers, ions, saccharides and other common components), each with
// its kind, linking type, one-letter code, hydrogen count and weight, and the
// name lookup from a residue name to an entry. Entry 367 is the not-found
// entry, so every lookup gives a valid entry. The table is data/
// residue_dictionary.tsv built into the library and parsed once.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tarvex::bio {

enum class ResidueInfoKind : std::uint8_t {
  UNKNOWN = 0,
  AA = 1,
  AAD = 2,
  PAA = 3,
  MAA = 4,
  RNA = 5,
  DNA = 6,
  BUF = 7,
  HOH = 8,
  PYR = 9,
  KET = 10,
  ELS = 11,
};

std::string_view kind_name(ResidueInfoKind kind);

struct ResidueInfo {
  std::uint16_t code = 367;  // the entry's own index
  std::string_view name;
  ResidueInfoKind kind = ResidueInfoKind::UNKNOWN;
  std::uint8_t linking_type = 0;  // 1 peptide-linking, 2 nucleic-acid-linking
  // Upper case: a standard residue; lower case: a modified one whose parent
  // has the upper-case code; blank: none.
  char one_letter_code = ' ';
  std::uint8_t hydrogen_count = 0;
  float weight = 0.0f;

  [[nodiscard]] bool found() const { return kind != ResidueInfoKind::UNKNOWN; }
  [[nodiscard]] bool is_water() const { return kind == ResidueInfoKind::HOH; }
  [[nodiscard]] bool is_amino_acid() const;
  [[nodiscard]] bool is_nucleic_acid() const {
    return kind == ResidueInfoKind::RNA || kind == ResidueInfoKind::DNA;
  }
  [[nodiscard]] bool is_standard() const;
  [[nodiscard]] bool is_dna() const { return kind == ResidueInfoKind::DNA; }
  [[nodiscard]] bool is_rna() const { return kind == ResidueInfoKind::RNA; }
  [[nodiscard]] bool is_buffer_or_water() const {
    return kind == ResidueInfoKind::BUF || kind == ResidueInfoKind::HOH;
  }
  [[nodiscard]] bool is_modified_amino_acid() const { return is_amino_acid() && !is_standard(); }
  [[nodiscard]] bool is_peptide_linking() const { return (linking_type & 1) != 0; }
  [[nodiscard]] bool is_na_linking() const { return (linking_type & 2) != 0; }
  // The one-letter code of a standard residue, else 'X'.
  [[nodiscard]] char fasta_code() const { return is_standard() ? one_letter_code : 'X'; }
  // For amino acids: the code in upper case when it is a letter other than J.
  [[nodiscard]] std::optional<char> canonical_one_letter_code() const;
  // For amino acids: the dictionary entry of the standard parent residue.
  [[nodiscard]] std::optional<std::uint16_t> parent_standard_code() const;
};

inline constexpr std::uint16_t kResidueNotFound = 367;
inline constexpr std::uint16_t kResidueEntryCount = 368;

// The entry index of a residue name (no trimming), 367 when not found.
std::uint16_t lookup_residue_info(std::string_view name);
// The entry at an index below 368.
const ResidueInfo& residue_info(std::uint16_t index);

// The residue name a one-letter code stands for in a polymer of `kind`
// (amino acids, RNA or DNA); nothing for another kind or an unknown letter.
std::optional<std::string_view> residue_name_for_one_letter(char letter, ResidueInfoKind kind);

// The first of the comma-separated alternatives of a sequence position.
std::string_view first_alternative_name(std::string_view text);

}  // namespace tarvex::bio
