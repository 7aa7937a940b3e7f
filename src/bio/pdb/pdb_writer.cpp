/*
 * Turns a BioStructure into fixed-column PDB text and, through write_pdb_file, puts that text on
 * disk once formatting has succeeded. One PdbTextWriter walks models, chains, residues and atoms
 * in order and appends 80-column lines to a single buffer, while the free helpers fit numbers and
 * symbols into their columns. The serial counter and the label of the last atom line pass from
 * write_atom to write_ter, so a TER has to come after the atoms it closes. The first step that
 * fails ends the run with its BioPdbWriteError, and no partial text is returned.
 */
#include "bio/pdb/pdb_writer.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "base/output_files.hpp"
#include "base/utf8.hpp"
#include "bio/number_format.hpp"
#include "model/element.hpp"

namespace tarvex::bio {
namespace {

using errors::BioPdbWriteError;
using WriteStep = std::expected<void, BioPdbWriteError>;

constexpr std::string_view kBase36 = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Pads the line that began at `line_start` with blanks up to `column`. A line already that long is
// left as it is, never cut.
void pad_to(std::string& out, std::size_t line_start, std::size_t column) {
  const std::size_t length = out.size() - line_start;
  if (length < column) out.append(column - length, ' ');
}

// Unlike place_right, this appends to a growing string and lets a text longer than `width` through
// whole, which would shift the columns after it.
void right_align(std::string& out, std::string_view text, std::size_t width) {
  if (text.size() < width) out.append(width - text.size(), ' ');
  out.append(text);
}

// Five characters: decimal to 99999, then five base-36 digits from A0000.
std::expected<std::string, BioPdbWriteError> encode_serial(std::int32_t value) {
  if (value < 0) return std::unexpected(BioPdbWriteError::NegativeSerial{value});
  if (value <= 99999) return std::to_string(value);
  if (value > 2130787487) return std::unexpected(BioPdbWriteError::SerialOffsetOverflow{value});
  // The shift makes the base-36 range start where decimal ends: 100000 + 16696160 = 16796160 = 10
  // * 36^4, which reads "A0000". The last value that fits is 43770015, "ZZZZZ". The check before
  // it keeps the sum within 32 bits.
  std::int64_t shifted = std::int64_t{value} + 16696160;
  if (shifted >= 60466176) {  // 36^5: no five-digit form
    return std::unexpected(
        BioPdbWriteError::UnrepresentableField{"atom serial", std::to_string(value)});
  }
  std::string text(5, '0');
  // Digits are filled from the right, least significant first, so the leading place receives what
  // remains of `shifted` last.
  for (int i = 4; i >= 0; --i, shifted /= 36) text[i] = kBase36[shifted % 36];
  return text;
}

// Four characters: decimal from -999 to 9999, then base-36 from "A000", since 10000 + 456560 =
// 466560 = 10 * 36^3. The last number that fits is 1223055, "ZZZZ".
std::expected<std::string, BioPdbWriteError> encode_residue_number(std::int32_t n) {
  if (n >= -999 && n <= 9999) return std::to_string(n);
  if (n > 9999) {
    if (n > INT32_MAX - 456560) return std::unexpected(BioPdbWriteError::SerialOffsetOverflow{n});
    std::int64_t shifted = std::int64_t{n} + 456560;
    if (shifted >= 1679616) {  // 36^4
      return std::unexpected(
          BioPdbWriteError::UnrepresentableField{"residue number", std::to_string(n)});
    }
    std::string text(4, '0');
    for (int i = 3; i >= 0; --i, shifted /= 36) text[i] = kBase36[shifted % 36];
    return text;
  }
  // Here n is below -999, which has no four-character form either way; the branch only picks the
  // error. -1000 still shifts to a positive value and is reported as a field that does not fit,
  // while -456561 shifts to -1 and is reported as a negative base-36 value.
  if (std::int64_t{n} + 456560 < 0) {
    return std::unexpected(BioPdbWriteError::NegativeBase36Value{n + 456560});
  }
  return std::unexpected(BioPdbWriteError::UnrepresentableField{"residue number", std::to_string(n)});
}

// Upper-case symbol for the element columns. Hydrogen of mass number 2 becomes "D", and a zero or
// out-of-range atomic number becomes "X", which also keeps the dereference below within the known
// elements.
std::string element_text(const BioAtomRow& atom) {
  if (atom.element == 1 && atom.isotope_mass_number == 2) return "D";
  if (atom.element == 0 || atom.element > model::Element::max_atomic_number) return "X";
  std::string symbol(model::Element::from_atomic_number(atom.element)->symbol());
  for (char& c : symbol) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return symbol;
}

// A residue counts as standard when its table entry has a capital one-letter code. write_atom
// relies on this to choose between ATOM and HETATM when the residue carries no flag.
bool standard_residue(const BioResidueRow& residue, BioCoordinateFormat format) {
  const ResidueInfo& info = residue_info(lookup_residue_info(residue_name_text(residue.name, format)));
  return info.one_letter_code >= 'A' && info.one_letter_code <= 'Z';
}

constexpr std::size_t kAtomLineWidth = 80;

// `text` right-aligned in the `width` columns from `at` (a longer text keeps
// its first `width` bytes; the callers hold every field to its width).
void place_right(char* line, std::size_t at, std::size_t width, std::string_view text) {
  const std::size_t n = std::min(text.size(), width);
  std::memcpy(line + at + width - n, text.data(), n);
}

// The value with two decimals, rounded correctly from its exact binary value
// with ties to the even digit, as std::to_chars gives it. For magnitudes
// below 1e9 the scaled value 100v is exactly p + e (p the rounded product,
// e its error by fused multiply-add); half-integers are representable there,
// so p rounds like the exact value except when p is itself a half-integer,
// where e decides. Larger and special values go through std::to_chars.
std::size_t two_decimal_text(double value, char* out) {
  // The negated test also sends NaN to std::to_chars; the integer cast further down has no defined
  // result for it.
  if (!(std::fabs(value) < 1e9)) {
    const auto result = std::to_chars(out, out + 400, value, std::chars_format::fixed, 2);
    return static_cast<std::size_t>(result.ptr - out);
  }
  const double p = value * 100.0;
  // The sign of e tells on which side of p the exact product lies. For 2.675, stored slightly
  // below that value, p rounds to 267.5 and e is negative, so the result is 2.67. For 0.125, p is
  // exactly 12.5 and e is 0, so the tie goes to the even 12 and gives 0.12.
  const double e = std::fma(value, 100.0, -p);
  double rounded = std::nearbyint(p);
  const double floor_p = std::floor(p);
  if (p - floor_p == 0.5) {
    if (e > 0) rounded = floor_p + 1;
    else if (e < 0) rounded = floor_p;
  }
  std::int64_t n = static_cast<std::int64_t>(rounded);
  char* at = out;
  // The sign comes from the value and not from n, so -0.001 gives "-0.00" although n is 0,
  // matching std::to_chars.
  if (std::signbit(value)) *at++ = '-';
  if (n < 0) n = -n;
  const auto whole = std::to_chars(at, at + 24, n / 100);
  at = whole.ptr;
  *at++ = '.';
  *at++ = static_cast<char>('0' + (n % 100) / 10);
  *at++ = static_cast<char>('0' + n % 10);
  return static_cast<std::size_t>(at - out);
}

// Two decimals in the six columns from `at`, or fewer decimals when the
// value needs the room: a wider text would move every column after it, so
// the element and charge would be read from the wrong bytes. A value too
// wide even without decimals is refused.
WriteStep place_two_decimals(char* line, std::size_t at, double value, std::string_view field) {
  constexpr std::size_t width = 6;
  char buffer[400];
  std::string_view text;
  if (std::isnan(value)) {
    text = "NaN";
  } else if (std::isinf(value)) {
    text = value > 0 ? "inf" : "-inf";
  } else {
    text = std::string_view(buffer, two_decimal_text(value, buffer));
    // Each pass formats the original value again, so rounding is never applied twice. 1234.567
    // goes from "1234.57" to "1234.6", and 12345.67 ends as "12346". 999999.9 becomes "1000000"
    // without decimals and is refused.
    for (int decimals = 1; text.size() > width && decimals >= 0; --decimals) {
      const auto result =
          std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
      text = std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer));
    }
    if (text.size() > width) {
      return std::unexpected(BioPdbWriteError::UnrepresentableField{field, std::string(text)});
    }
  }
  place_right(line, at, width, text);
  return {};
}

// Holds the state of one run. run() moves the buffer out and the counter is not reset, so each
// text needs a new writer.
class PdbTextWriter {
 public:
  PdbTextWriter(const BioStructure& s, const BioPdbWriteParams& p) : s_(s), p_(p) {}

  std::expected<std::string, BioPdbWriteError> run() {
    // Chain names have two columns, and place_right would silently cut a longer one. Checking all
    // chains first refuses the structure before any text is built.
    for (const BioChainRow& chain : s_.chains()) {
      if (chain.source.auth_chain_id && chain.source.auth_chain_id->len > 2) {
        return std::unexpected(BioPdbWriteError::ChainNameTooLong{
            chain.source.auth_chain_id->len, std::string(chain.source.auth_chain_id->text())});
      }
    }
    out_.reserve(s_.num_atoms() * 82 + 128);
    // MODEL and ENDMDL lines appear only when there are several models; a single model is written
    // bare.
    const bool bracket = s_.num_models() > 1;
    for (const BioModelRow& model : s_.models()) {
      if (bracket) {
        const std::size_t start = out_.size();
        out_ += "MODEL ";
        std::string number = std::to_string(model.source_model_number.value_or(1));
        right_align(out_, number, 8);
        pad_to(out_, start, 80);
        out_.push_back('\n');
      }
      for (std::uint64_t c = model.chain_span.start; c < model.chain_span.end(); ++c) {
        if (auto step = write_chain(s_.chains()[c]); !step) return std::unexpected(step.error());
      }
      if (bracket) {
        out_ += "ENDMDL";
        out_.append(74, ' ');
        out_.push_back('\n');
      }
    }
    if (p_.end_record) {
      out_ += "END";
      out_.append(77, ' ');
      out_.push_back('\n');
    }
    return std::move(out_);
  }

 private:
  // Writes the atoms of one chain and decides after each residue whether a TER follows. With
  // ter_ignores_type, the chain's end is the only candidate. Otherwise a TER follows each polymer
  // stretch: a chain of protein and then waters gets it after the last protein residue and none
  // after the waters.
  WriteStep write_chain(const BioChainRow& chain) {
    residue_label_.clear();
    chain_written_ = false;
    const auto residues = s_.residues();
    for (std::uint64_t r = chain.residue_span.start; r < chain.residue_span.end(); ++r) {
      const BioResidueRow& residue = residues[r];
      for (std::uint64_t a = residue.atom_span.start; a < residue.atom_span.end(); ++a) {
        if (auto step = write_atom(chain, residue, static_cast<BioAtomId>(a)); !step) return step;
      }
      const bool last = r + 1 == chain.residue_span.end();
      bool ter = false;
      if (last) {
        ter = p_.ter_ignores_type || residue.entity_kind == EntityKind::Polymer;
      } else if (!p_.ter_ignores_type) {
        ter = residue.entity_kind == EntityKind::Polymer &&
              residues[r + 1].entity_kind != EntityKind::Polymer;
      }
      // chain_written_ holds back the TER until the chain has an atom line, since without one
      // there is no residue label to print.
      if (ter && p_.ter_records && chain_written_) {
        if (auto step = write_ter(); !step) return step;
      }
    }
    return {};
  }

  WriteStep write_ter() {
    const std::size_t start = out_.size();
    if (!p_.numbered_ter) {
      out_ += "TER";
      out_.append(77, ' ');
      out_.push_back('\n');
      return {};
    }
    if (serial_counter_ == INT32_MAX) {
      return std::unexpected(BioPdbWriteError::SerialIncrementOverflow{serial_counter_});
    }
    // The TER takes a serial of its own: after atom 10 it is 11, and when serials are not
    // preserved the next atom is 12.
    auto serial = encode_serial(++serial_counter_);
    if (!serial) return std::unexpected(serial.error());
    out_ += "TER   ";
    right_align(out_, *serial, 5);
    // Six blanks stand in for the columns between serial and residue name, so the label starts at
    // offset 17 as in the atom line.
    out_.append(6, ' ');
    out_ += residue_label_;
    pad_to(out_, start, 80);
    out_.push_back('\n');
    return {};
  }

  // Builds one ATOM or HETATM line in a blank buffer, appends it, and adds an ANISOU line when the
  // atom has displacement values. Offsets into `line` count from 0. Every check on the atom line
  // runs before the append, so a refused atom leaves none of it in out_.
  WriteStep write_atom(const BioChainRow& chain, const BioResidueRow& residue, BioAtomId id) {
    const BioAtomRow& atom = s_.atoms()[id];
    const BioCoordinateFormat format = s_.input_format();
    std::int32_t serial_value = 0;
    if (p_.preserve_serial) {
      serial_value = atom.source.serial.value_or(0);
      // The counter follows the preserved serial so that a numbered TER continues from the last
      // atom written.
      serial_counter_ = serial_value;
    } else {
      if (serial_counter_ == INT32_MAX) {
        return std::unexpected(BioPdbWriteError::SerialIncrementOverflow{serial_counter_});
      }
      serial_value = ++serial_counter_;
    }
    auto serial = encode_serial(serial_value);
    if (!serial) return std::unexpected(serial.error());
    std::string number_text;
    char ins_code = ' ';
    if (residue.source.seq_id && residue.source.seq_id->has_number()) {
      auto number = encode_residue_number(residue.source.seq_id->seq_num);
      if (!number) return std::unexpected(number.error());
      number_text = std::move(*number);
      if (residue.source.seq_id->ins_code) ins_code = static_cast<char>(*residue.source.seq_id->ins_code);
    } else if (residue.source.seq_id && residue.source.seq_id->ins_code) {
      ins_code = static_cast<char>(*residue.source.seq_id->ins_code);
    }

    bool het = false;
    // An explicit flag wins. Without one, polymer and unknown residues are judged by the residue
    // table, and all other kinds become HETATM.
    if (residue.het_flag == 'H') het = true;
    else if (residue.het_flag == 'A') het = false;
    else if (residue.entity_kind == EntityKind::Unknown || residue.entity_kind == EntityKind::Polymer)
      het = !standard_residue(residue, format);
    else het = true;

    // Every field has its columns (the numbers are held to their widths
    // below), so the line is assembled in a blank 80-column buffer.
    char line[kAtomLineWidth];
    std::memset(line, ' ', sizeof line);
    std::memcpy(line, het ? "HETATM" : "ATOM  ", 6);
    place_right(line, 6, 5, *serial);

    const std::string element = element_text(atom);
    const std::string_view name = atom_name_text(atom.name, format);
    std::size_t name_at = 12;
    // Short names of one-letter elements start one column later, which keeps the element letter in
    // the second name column. A carbon "CA" is written " CA ", while calcium, whose symbol has two
    // letters, stays "CA  ". The extra hydrogen test covers deuterium, whose element text is "D"
    // while the name may begin with H.
    if (name.size() < 4 && element.size() == 1 && !name.empty()) {
      const char first = name[0] >= 'a' && name[0] <= 'z' ? static_cast<char>(name[0] - 32) : name[0];
      if (first == element[0] || (atom.element == 1 && (name[0] == 'H' || name[0] == 'h'))) {
        name_at = 13;
      }
    }
    const std::size_t name_length = std::min<std::size_t>(name.size(), 16 - name_at);
    std::memcpy(line + name_at, name.data(), name_length);
    char altloc = atom.altloc ? static_cast<char>(*atom.altloc) : ' ';
    if (altloc >= 'a' && altloc <= 'z') altloc = static_cast<char>(altloc - 32);
    line[16] = altloc;
    place_right(line, 17, 3, residue_name_text(residue.name, format).substr(0, 3));
    if (chain.source.auth_chain_id) place_right(line, 20, 2, chain.source.auth_chain_id->text());
    place_right(line, 22, 4, number_text);
    line[26] = ins_code;
    // Offsets 17 to 27: residue name, chain, number, insertion code and one blank, kept for a
    // later TER.
    residue_label_.assign(line + 17, 11);

    const Vector3 position = s_.position(id).value_or(Vector3{0, 0, 0});
    for (std::size_t k = 0; k < 3; ++k) {
      const double c = position[k];
      // Small negatives that would print as a signed zero become plain 0. The tiny addition lifts
      // values lying just under a rounding tie.
      const double adjusted = (c > -0.0005 && c < 0) ? 0.0 : c + 0.0000000001;
      coordinate_.clear();
      append_cif_fixed_number(coordinate_, adjusted, 3);
      // Cutting decimals keeps the value to the columns' precision; cutting
      // into the integer digits would write another number.
      const std::size_t point = coordinate_.find('.');
      // "-1234.567" has nine characters with its point at 5, so it is cut to "-1234.56". A point
      // at 8 still leaves all integer digits in place; beyond that the value is refused.
      if (coordinate_.size() > 8 && point != std::string::npos && point > 8) {
        return std::unexpected(BioPdbWriteError::UnrepresentableField{"coordinate", coordinate_});
      }
      if (coordinate_.size() > 8) coordinate_.resize(8);
      place_right(line, 30 + 8 * k, 8, coordinate_);
    }
    // The small addition pushes ties upward: 0.125 is written as 0.13, where the exact tie would
    // go to the even 0.12.
    if (auto step = place_two_decimals(line, 54, atom.occupancy + 0.000001, "occupancy"); !step) {
      return step;
    }
    double b = atom.b_iso + 0.000005;
    // Caps the value at the largest two-decimal number that fills six columns. Written as a
    // negation, the test catches NaN as well.
    if (!(b < 999.99)) b = 999.99;
    if (auto step = place_two_decimals(line, 60, b, "B-factor"); !step) return step;
    const std::string_view segment_bytes = residue.source.segment_id.text();
    // Columns are bytes: a character of several bytes would move the
    // element and charge columns.
    if (!is_ascii(segment_bytes)) {
      return std::unexpected(
          BioPdbWriteError::UnrepresentableField{"segment", utf8_lossy(segment_bytes)});
    }
    // Trailing blanks and NULs are padding and are dropped; of the rest, four bytes fit. The ASCII
    // check above has already looked at the whole text, including bytes cut here.
    std::string_view segment = segment_bytes;
    while (!segment.empty() && (segment.back() == ' ' || segment.back() == '\0')) segment.remove_suffix(1);
    segment = segment.substr(0, 4);
    std::memcpy(line + 72, segment.data(), segment.size());
    place_right(line, 76, 2, element);
    if (atom.formal_charge != 0) {
      const int magnitude = atom.formal_charge < 0 ? -atom.formal_charge : atom.formal_charge;
      // One digit: a larger charge would be read back as none.
      if (magnitude > 9) {
        return std::unexpected(BioPdbWriteError::UnrepresentableField{
            "formal charge", std::to_string(atom.formal_charge)});
      }
      line[78] = static_cast<char>('0' + magnitude);
      line[79] = atom.formal_charge > 0 ? '+' : '-';
    }
    out_.append(line, sizeof line);
    out_.push_back('\n');
    chain_written_ = true;

    const auto& u = atom.anisou;
    const double trace = u[0] + u[1] + u[2];
    if (trace != 0.0 || std::isnan(trace)) {
      char anisou[kAtomLineWidth];
      std::memset(anisou, ' ', sizeof anisou);
      std::memcpy(anisou, "ANISOU", 6);
      // Serial through insertion code are copied from the finished atom line, so both lines name
      // the same atom. The six values then fill offsets 28 to 69.
      std::memcpy(anisou + 6, line + 6, 22);
      for (std::size_t k = 0; k < 6; ++k) {
        coordinate_.clear();
        // Values are written as integers scaled by 10^4, so 0.1234 becomes 1234.
        append_cif_fixed_number(coordinate_, u[k] * 10000 + 0.000001, 0);
        if (coordinate_.size() > 7) {
          return std::unexpected(
              BioPdbWriteError::UnrepresentableField{"anisotropic displacement", coordinate_});
        }
        place_right(anisou, 28 + 7 * k, 7, coordinate_);
      }
      std::memcpy(anisou + 72, line + 72, 8);
      out_.append(anisou, sizeof anisou);
      out_.push_back('\n');
    }
    return {};
  }

  // Both references are borrowed and must outlive the writer.
  const BioStructure& s_;
  const BioPdbWriteParams& p_;
  std::string out_;
  std::string residue_label_;
  // Scratch text for one number, cleared before each use because the formatter appends.
  std::string coordinate_;
  // Last serial given out, shared by atoms and numbered TER lines and carried on across chains and
  // models.
  std::int32_t serial_counter_ = 0;
  bool chain_written_ = false;
};

}  // namespace

std::expected<std::string, BioPdbWriteError> format_pdb(const BioStructure& structure,
                                                        const BioPdbWriteParams& params) {
  return PdbTextWriter(structure, params).run();
}

std::expected<void, BioPdbWriteError> write_pdb_file(const BioStructure& structure,
                                                     std::string_view path,
                                                     const BioPdbWriteParams& params) {
  // The whole text is formatted before the path is touched, so a structure that can't be written
  // leaves an existing file as it was.
  auto text = format_pdb(structure, params);
  if (!text) return std::unexpected(text.error());
  const std::string path_text(path);
  if (auto written = write_whole_file(path_text, *text); !written) {
    return std::unexpected(
        BioPdbWriteError::Io{path_text, errors::io_error_from_write(written.error())});
  }
  return {};
}

}  // namespace tarvex::bio
