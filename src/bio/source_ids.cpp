/*
 * Turns stored source names into comparable or displayable text and compares residue addresses;
 * the text functions return views into their argument, which must outlive the result.
 */
#include "bio/source_ids.hpp"

namespace tarvex::bio {
namespace {

bool source_id_blank(std::uint8_t byte) { return byte == ' ' || (byte >= 9 && byte <= 13); }

}  // namespace

// The cut comes before the trailing trim, so "A \nB" gives "A". A name of blanks alone, or one
// starting with NUL, gives an empty view.
std::string_view trimmed_name_text(const ShortName& name) {
  std::string_view text = name.text();
  std::size_t start = 0;
  while (start < text.size() && source_id_blank(static_cast<std::uint8_t>(text[start]))) ++start;
  std::size_t end = start;
  while (end < text.size() && text[end] != '\0' && text[end] != '\n' && text[end] != '\r') ++end;
  while (end > start && source_id_blank(static_cast<std::uint8_t>(text[end - 1]))) --end;
  return text.substr(start, end - start);
}

std::string_view atom_name_text(const AtomName& name, BioCoordinateFormat format) {
  return format == BioCoordinateFormat::Pdb ? trimmed_name_text(name) : name.text();
}

std::string_view residue_name_text(const ResidueName& name, BioCoordinateFormat format) {
  return format == BioCoordinateFormat::Pdb ? trimmed_name_text(name) : name.text();
}

std::string_view SegmentId::text() const {
  std::size_t end = bytes.size();
  while (end > 0 && (bytes[end - 1] == 0 || bytes[end - 1] == ' ')) --end;
  return {reinterpret_cast<const char*>(bytes.data()), end};
}

// Looser than the defaulted ==: a segment "A" padded with NULs matches one padded with spaces.
// Names are compared as stored, so " A" and "A" differ.
bool residue_address_eq(const ResidueAddress& a, const ResidueAddress& b) {
  if (a.sequence_number != b.sequence_number) return false;
  const std::uint8_t code_a = a.insertion_code.value_or(0) & ~0x20;
  const std::uint8_t code_b = b.insertion_code.value_or(0) & ~0x20;
  if (code_a != code_b) return false;
  if (a.segment.text() != b.segment.text()) return false;
  return a.name == b.name;
}

}  // namespace tarvex::bio
