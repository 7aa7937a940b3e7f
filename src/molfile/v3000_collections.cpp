// V3000 COLLECTION blocks: the enhanced-stereo groups ("MDLV30/STEABS",
// "MDLV30/STERELn", "MDLV30/STERACn"). Other collections are skipped.
#include <algorithm>
#include <limits>

#include "molfile/v3000.hpp"

namespace tarvex::molfile {

namespace {

bool v3000_collection_is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string v3000_collection_line_no(std::uint64_t n) { return decimal(static_cast<std::int64_t>(n)); }

// Digits from `pos`, stopping at the first other byte; none or beyond 32 bits
// read 0.
std::uint32_t digits_at(std::string_view text, std::size_t& pos) {
  // The loop runs on after an overflow so that pos ends behind the whole digit run. 4294967296
  // reads 0 and moves pos by ten bytes. The flag keeps the result at 0 even if the 64-bit value
  // wraps.
  std::uint64_t value = 0;
  bool overflow = false;
  while (pos < text.size() && v3000_collection_is_digit(text[pos])) {
    value = value * 10 + static_cast<std::uint64_t>(text[pos] - '0');
    if (value > std::numeric_limits<std::uint32_t>::max()) overflow = true;
    ++pos;
  }
  return overflow ? 0 : static_cast<std::uint32_t>(value);
}

}  // namespace

// Expects the BEGIN COLLECTION line to have been read and consumes lines up to and including the
// one starting with END. Lines that lack the expected prefix or a well-formed ATOMS list are
// passed over, while bad content inside such a list is an error.
ReadResult<std::vector<model::StereoGroup>> read_v3000_collection(V3000Lines& lines,
                                                                  std::uint64_t atom_count,
                                                                  bool strict) {
  std::vector<model::StereoGroup> groups;
  bool absolute_seen = false;
  while (true) {
    auto logical = read_v3000_line(lines);
    if (!logical) return std::unexpected(std::move(logical.error()));
    // Upper-casing the whole line makes every comparison below independent of letter case.
    const std::string line = ascii_upper(logical->text);
    const std::uint64_t n = logical->number;
    if (line.starts_with("END")) return groups;
    constexpr std::string_view kPrefix = "MDLV30/STE";
    // The length check guarantees three type letters after the prefix, so "MDLV30/STERAC2 ATOMS=(2
    // 1 4)" splits into type RAC and number 2.
    if (!line.starts_with(kPrefix) || line.size() < kPrefix.size() + 3) continue;
    const std::string_view type = std::string_view(line).substr(kPrefix.size(), 3);
    std::size_t pos = kPrefix.size() + 3;
    const std::size_t number_start = pos;
    std::uint32_t number = digits_at(line, pos);
    const bool has_number = pos > number_start;
    while (pos < line.size() && line[pos] == ' ') ++pos;
    constexpr std::string_view kAtoms = "ATOMS=(";
    if (!std::string_view(line).substr(pos).starts_with(kAtoms)) continue;
    pos += kAtoms.size();
    // The list has to open directly with its count; a blank or sign after the parenthesis makes
    // the line one to skip.
    if (pos >= line.size() || !v3000_collection_is_digit(line[pos])) continue;
    // The last closing parenthesis bounds the list, and only blanks may follow it.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos || close < pos) continue;
    if (std::any_of(line.begin() + static_cast<std::ptrdiff_t>(close) + 1, line.end(),
                    [](char c) { return c != ' '; })) {
      continue;
    }
    model::StereoGroupKind kind;
    if (type == "ABS") {
      kind = model::StereoGroupKind::Absolute;
      // Absolute groups carry number 0 even when the line gives another.
      number = 0;
    } else if (type == "REL") {
      kind = model::StereoGroupKind::Or;
    } else if (type == "RAC") {
      kind = model::StereoGroupKind::And;
    } else {
      // Only a line whose ATOMS list passed the checks above gets here, so an unknown STE type
      // without such a list is skipped without an error.
      return std::unexpected(errors::molfile_parse_error("Unrecognized stereogroup type : '" +
                                                         line + "' on line" + v3000_collection_line_no(n)));
    }
    if (!has_number) number = 0;
    // The leading number says how many positions to read: "(2 1 4)" reads 1 and 4 and yields
    // AtomId 0 and 3. Positions beyond the count are ignored, and a list shorter than the count is
    // an error, which also ends the loop early for a huge count.
    const std::uint32_t count = digits_at(line, pos);
    std::vector<model::AtomId> atoms;
    std::size_t read = 0;
    while (read < count) {
      while (pos < close && is_space(line[pos])) ++pos;
      if (pos >= close) {
        return std::unexpected(errors::molfile_parse_error(
            "Stereo group has no initialized atom index on line " + v3000_collection_line_no(n)));
      }
      bool negative = false;
      if (line[pos] == '+' || line[pos] == '-') {
        negative = line[pos] == '-';
        ++pos;
      }
      // A sign or other text with no digits reads 0 and fails the range check below, as does a
      // negative position.
      std::int64_t position = digits_at(line, pos);
      // Bytes after the digits of a position are passed over.
      while (pos < close && !is_space(line[pos])) ++pos;
      if (negative) position = -position;
      if (position < 1 || static_cast<std::uint64_t>(position) > atom_count) {
        return std::unexpected(errors::molfile_parse_error(
            "Stereo group atom index " + decimal(position) + " out of range on line " + v3000_collection_line_no(n)));
      }
      // Counted before the duplicate check, so when not strict a repeated atom uses up one of the
      // declared positions: "(3 1 1 2)" gives a group of two atoms.
      ++read;
      const model::AtomId atom(static_cast<std::uint64_t>(position - 1));
      if (std::find(atoms.begin(), atoms.end(), atom) != atoms.end()) {
        const std::string message = "Atom " + decimal(position) +
                                    " appears more than once in stereo group specification on line " +
                                    v3000_collection_line_no(n) + "!";
        if (strict) return std::unexpected(errors::molfile_parse_error(message));
        write_diagnostic(message);
        continue;
      }
      atoms.push_back(atom);
    }
    auto group = model::new_stereo_group(kind, std::move(atoms), {});
    if (!group) return std::unexpected(errors::MolfileReadError::StereoGroup{std::move(group.error())});
    group->id = number;
    if (kind == model::StereoGroupKind::Absolute) {
      // A second absolute group is an error only in strict mode; otherwise it is appended as a
      // group of its own.
      if (absolute_seen && strict) {
        return std::unexpected(errors::molfile_parse_error("Seen a second ABS stereo group on line " +
                                                           v3000_collection_line_no(n) + "\n"));
      }
      absolute_seen = true;
    }
    groups.push_back(std::move(*group));
  }
}

}  // namespace tarvex::molfile
