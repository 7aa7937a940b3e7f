/*
 * Turns stored REMARK lines into metadata, a resolution and a list of biological assemblies. One
 * reader object takes the lines in file order, reads the remark number from fixed columns and
 * passes the line to the reader for that number. Most rows only make sense after a heading row:
 * the heading appends an entry with unset values, and later rows fill the newest entry, so
 * reordering lines changes the result. Wrapped text and the three rows of a matrix are carried
 * from line to line in the object's own fields. Each step returns an error text or nothing, and
 * the first error ends the run.
 */
#include "bio/pdb/pdb_remarks.hpp"

#include <cmath>
#include <cstdint>
#include <vector>
#include <string_view>

#include "base/utf8.hpp"
#include "bio/pdb/pdb_fields.hpp"

namespace tarvex::bio {
namespace {

// Space and the bytes 9 to 13: tab, line feed, vertical tab, form feed and carriage return. Bytes
// of 0x80 and above fail both tests whether char is signed or not, so no locale or sign handling
// is needed.
bool remark_blank(char c) { return c == ' ' || (c >= 9 && c <= 13); }

std::string_view remark_trim_end(std::string_view s) {
  while (!s.empty() && remark_blank(s.back())) s.remove_suffix(1);
  return s;
}

// Trims both ends, but only of tab, line feed, carriage return and space; a vertical tab or form
// feed stays, unlike in remark_trim_end.
std::string_view remark_trim_tlcs(std::string_view s) {
  const auto tlcs = [](char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; };
  while (!s.empty() && tlcs(s.front())) s.remove_prefix(1);
  while (!s.empty() && tlcs(s.back())) s.remove_suffix(1);
  return s;
}

// Length of the longest prefix that is whole UTF-8, found by testing each prefix in turn. That is
// quadratic, but it runs only once a field has already failed is_utf8.
std::size_t remark_valid_prefix(std::string_view bytes) {
  std::size_t valid = 0;
  for (std::size_t k = 1; k <= bytes.size(); ++k) {
    // The loop can't stop at the first failure: inside a two-byte character the one-byte prefix
    // fails while the two-byte prefix is valid. For the bytes 'A', 'B', 0xFF the result is 2.
    if (is_utf8(bytes.substr(0, k))) valid = k;
  }
  return valid;
}

// The bytes from `start` over `width`, cut at the line's end, as a text field.
std::string_view line_field(std::string_view line, std::size_t start, std::size_t width) {
  // A start beyond the end would make substr throw; a field that a short line doesn't reach is
  // read as empty instead.
  if (start >= line.size()) return {};
  return pdb_text_field(line.substr(start, width));
}

double remark_number(std::string_view text) { return parse_source_number(text).value; }

// Reads leading blanks, one optional sign and digits, and ignores whatever follows: "12 A" gives
// 12. Text without digits gives 0, not an empty result; an empty result means only that the number
// is outside 32 bits.
std::optional<std::int32_t> parse_int_prefix(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && remark_blank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::int64_t value = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    value = value * 10 + (text[i++] - '0');
    // One more than INT32_MAX is let through here so that -2147483648 can still be formed; a
    // positive 2147483648 is turned down after the sign is applied. Testing inside the loop also
    // keeps a long run of digits from overflowing the 64-bit value.
    if (value > std::int64_t{INT32_MAX} + 1) return std::nullopt;
  }
  value = negative ? -value : value;
  if (value > INT32_MAX || value < INT32_MIN) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

// Builds the error text for a field that isn't UTF-8. The reported offset counts from the start of
// the field, not of the line.
std::string text_not_utf8_remark(const char* variant, std::string_view text) {
  return std::string(variant) + "(TextNotUtf8 { valid_up_to: " +
         std::to_string(remark_valid_prefix(text)) + " })";
}

// Holds references to the caller's data, which must outlive it, plus the state that links one line
// to the next. One object has to see all the lines of a structure; a fresh object per line would
// lose continuations and half-read matrices.
struct RemarkReader {
  RemarkReader(BioMetadata& m, double& r, std::vector<BioAssembly>& a)
      : metadata(m), resolution(r), assemblies(a) {}

  BioMetadata& metadata;
  double& resolution;
  std::vector<BioAssembly>& assemblies;
  // True from a REMARK row of the experiment section until a line that isn't indented as its
  // continuation.
  bool description_continues = false;
  // An index rather than a pointer, because adding a crystal can move the vector's storage.
  std::size_t description_crystal = 0;
  // Matrix rows gathered so far for the operator being read; it is reset once the third row has
  // completed an operator.
  BioTransform pending;

  std::optional<std::string> remark2(std::string_view line) {
    // Zero stands for "no resolution yet", so the first value found is kept and later ones are
    // ignored.
    if (resolution != 0.0) return std::nullopt;
    if (line.find("ANGSTROM") == std::string_view::npos) return std::nullopt;
    // The number takes bytes 23 to 29, so 30 bytes are needed. In "REMARK   2 RESOLUTION.    1.90
    // ANGSTROMS." that slice is "   1.90".
    if (line.size() < 30) {
      return "RemarkMetadata(UndefinedResolutionField { remark_length: " +
             std::to_string(line.size()) + " })";
    }
    resolution = remark_number(line.substr(23, 7));
    return std::nullopt;
  }

  // Gathers the free text in which a line with "REMARK:" starts the detail and later lines are
  // added below it. Whether it has started is judged by the detail being non-empty, so a start
  // line without text leaves the following lines ignored.
  std::optional<std::string> remark300(std::string_view line) {
    const auto boundary = [&](std::size_t offset) -> std::optional<std::string> {
      // A byte of the form 10xxxxxx continues a UTF-8 character, so cutting the line at this
      // offset would split one. This is reported as an error, while other bad bytes in the text go
      // through utf8_lossy.
      if (offset < line.size() && (static_cast<std::uint8_t>(line[offset]) & 0xC0) == 0x80) {
        return "RemarkMetadata(TextBoundaryNotUtf8 { offset: " + std::to_string(offset) + " })";
      }
      return std::nullopt;
    };
    std::string& detail = metadata.remark_300_detail;
    if (!detail.empty()) {
      if (auto bad = boundary(11)) return bad;
      // Added even when the rest of the line is blank, so empty lines inside the text are kept.
      detail.push_back('\n');
      if (line.size() > 11) {
        std::string_view rest = line.substr(11);
        while (!rest.empty() && (rest.back() == '\t' || rest.back() == '\n' || rest.back() == '\r' ||
                                 rest.back() == ' ')) {
          rest.remove_suffix(1);
        }
        detail += utf8_lossy(rest);
      }
      return std::nullopt;
    }
    if (line.size() > 17 && line.substr(11, 7) == "REMARK:") {
      if (auto bad = boundary(18)) return bad;
      detail = utf8_lossy(remark_trim_tlcs(line.substr(18)));
    }
    return std::nullopt;
  }

  // Splits a comma-separated list of programs and adds one software row per item, dividing each
  // into name, version and date. `wrap` names the remark in the error. Items ahead of a failing
  // one have already been added by then.
  std::optional<std::string> add_software(BioSoftwareClassification classification,
                                          std::string_view value, const char* wrap) {
    std::size_t start = 0;
    std::vector<std::string_view> items;
    std::size_t search = 0;
    while (true) {
      const std::size_t comma = value.find(',', search);
      if (comma == std::string_view::npos) {
        items.push_back(value.substr(start));
        break;
      }
      // A comma followed by a space and a digit belongs to a version, not to the list: "ABC (1,
      // 2), DEF" yields "ABC (1, 2)" and "DEF". Only `search` moves on in that case; `start`
      // stays, so the item remains whole.
      if (comma + 2 < value.size() && value[comma + 1] == ' ' && value[comma + 2] >= '0' &&
          value[comma + 2] <= '9') {
        search = comma + 1;
        continue;
      }
      items.push_back(value.substr(start, comma - start));
      start = search = comma + 1;
    }
    for (std::string_view raw : items) {
      const std::string_view item = remark_trim_tlcs(raw);
      if (!is_utf8(item)) {
        return std::string(wrap) + "(Software(TextNotUtf8 { valid_up_to: " +
               std::to_string(remark_valid_prefix(item)) + " }))";
      }
      BioSoftwareItem software;
      software.classification = classification;
      const std::size_t space = item.find(' ');
      // Without a space the position is npos, and substr then takes the entire item as the name.
      software.name = std::string(item.substr(0, space));
      if (space != std::string_view::npos) {
        // Skips the blanks and opening brackets before the version, so "ABC (1.2)" leaves "1.2)";
        // the closing bracket, now without a partner, is dropped further down.
        std::size_t v = space;
        while (v < item.size() && (item[v] == ' ' || item[v] == '(')) ++v;
        std::string version(item.substr(v));
        if (!version.empty() && version.back() == ')') {
          const std::size_t p = version.find('(');
          if (p != std::string::npos) {
            // The bracket must hold exactly 9 or 11 characters, the lengths of dates such as
            // 01-JAN-20 and 01-JAN-2020. In "1.2 (01-JAN-20)" the bracket is at 4 and the length
            // is 15, which is 4 + 11.
            if (version.size() == p + 11 || version.size() == p + 13) {
              const std::string date =
                  pdb_date_to_iso(std::string_view(version).substr(p + 1, version.size() - p - 2));
              // Position 5 of an ISO date is where the month starts. Unless the result has ten
              // characters and no 'x' there, the bracketed text stays part of the version.
              if (date.size() == 10 && date[5] != 'x') {
                software.date = date;
                version.resize(p);
                while (!version.empty() && version.back() == ' ') version.pop_back();
              }
            }
          } else {
            version.pop_back();
          }
        }
        // Drops a leading "version " in any mix of cases, so "Version 1.2" becomes "1.2". Eight
        // bytes are required because the space at index 7 is tested first.
        if (version.size() >= 8) {
          bool prefix = version[7] == ' ';
          static constexpr std::string_view word = "version";
          // Setting bit 0x20 turns an ASCII capital into its small letter.
          for (std::size_t k = 0; k < 7 && prefix; ++k) prefix = (version[k] | 0x20) == word[k];
          if (prefix) version.erase(0, 8);
        }
        software.version = std::move(version);
      }
      metadata.software.push_back(std::move(software));
    }
    return std::nullopt;
  }

  // Tells whether the whole text has the form of one decimal number, with blanks around it allowed
  // but no exponent. "7.5" passes, "6.5-7.0" does not. Digits aren't demanded, so empty text
  // passes too.
  static bool plain_number(std::string_view rest) {
    std::size_t i = 0;
    while (i < rest.size() && remark_blank(rest[i])) ++i;
    if (i < rest.size() && (rest[i] == '+' || rest[i] == '-')) ++i;
    while (i < rest.size() && rest[i] >= '0' && rest[i] <= '9') ++i;
    if (i < rest.size() && rest[i] == '.') {
      ++i;
      while (i < rest.size() && rest[i] >= '0' && rest[i] <= '9') ++i;
    }
    while (i < rest.size() && remark_blank(rest[i])) ++i;
    return i == rest.size();
  }

  // Reads one row of the experiment remarks 200, 230 and 240: first a possible continuation, then
  // headings without a colon, then "key : value" rows. Unknown keys are ignored.
  std::optional<std::string> experiment(std::string_view line) {
    if (description_continues) {
      // Blanks in both bytes 10 and 11 mark a continued description; any other line ends it and is
      // then read as an ordinary row.
      if (line.size() > 11 && line[10] == ' ' && line[11] == ' ') {
        if (description_crystal >= metadata.crystals.size()) {
          return "Remark200(MissingExperimentalRows)";
        }
        // The slice starts on the blank at byte 11, and that blank is what separates the joined
        // parts: "ABC" followed by " DEF" becomes "ABC DEF".
        const std::string_view text = remark_trim_end(line.substr(11));
        if (!is_utf8(text)) return text_not_utf8_remark("Remark200", text);
        metadata.crystals[description_crystal].description += text;
        return std::nullopt;
      }
      description_continues = false;
    }
    std::size_t key_start = 10;
    while (key_start < line.size() && (line[key_start] == ' ' || line[key_start] == '\t')) ++key_start;
    if (key_start >= line.size()) return std::nullopt;
    const std::size_t colon = line.find(':', key_start);
    if (colon == std::string_view::npos) {
      const std::string_view whole = remark_trim_end(line.substr(key_start));
      // This heading opens a crystal, its diffraction and an experiment together, tied by one id
      // that counts from 1. Real values start as NaN and counts as -1, so a row that never comes
      // can be told from a true zero.
      if (whole == "EXPERIMENTAL DETAILS") {
        const std::string id = std::to_string(metadata.crystals.size() + 1);
        BioDiffractionInfo diffraction;
        diffraction.id = id;
        diffraction.temperature = std::nan("");
        // Bytes 8 and 9 are the last two digits of the remark number, so 200 gives "00", 230 gives
        // "30" and 240 gives "40".
        const std::string_view code = line.substr(8, 2);
        diffraction.scattering_type = code == "00"   ? "x-ray"
                                      : code == "30" ? "neutron"
                                      : code == "40" ? "electron"
                                                     : "";
        BioExperimentalCrystalInfo crystal;
        crystal.id = id;
        crystal.ph = std::nan("");
        crystal.diffractions.push_back(std::move(diffraction));
        metadata.crystals.push_back(std::move(crystal));
        BioExperimentInfo info;
        info.diffraction_ids.push_back(id);
        info.reflections = nan_reflections();
        info.b_wilson = std::nan("");
        info.number_of_crystals = -1;
        info.unique_reflections = -1;
        metadata.experiments.push_back(std::move(info));
      } else if (whole == "IN THE HIGHEST RESOLUTION SHELL.") {
        // Opens a resolution shell for the newest experiment; the shell keys at the end of this
        // method fill it.
        if (!metadata.experiments.empty()) metadata.experiments.back().shells.push_back(nan_reflections());
      }
      return std::nullopt;
    }
    // Only the end is trimmed. Blanks inside the key stay, so the names in the tables below must
    // keep their exact padding to match.
    const std::string_view key = remark_trim_end(line.substr(key_start, colon - key_start));
    std::size_t value_start = colon + 1;
    while (value_start < line.size() && (line[value_start] == ' ' || line[value_start] == '\t')) {
      ++value_start;
    }
    const std::string_view rest = line.substr(std::min(value_start, line.size()));
    const std::string_view value = remark_trim_end(rest);
    // An explicit NULL leaves the field at its unset value. Returning before any key is looked at
    // also means that a NULL description starts no continuation.
    if (value == "NULL") return std::nullopt;
    const auto text = [&](std::string& target) -> std::optional<std::string> {
      if (!is_utf8(value)) return text_not_utf8_remark("Remark200", value);
      target = std::string(value);
      return std::nullopt;
    };
    // The software, starting model and method keys belong to the metadata as a whole, so they are
    // handled before the check for an open experiment and are kept even without one.
    if (key == "SOFTWARE USED") return add_software(BioSoftwareClassification::Phasing, value, "Remark200");
    if (key == "STARTING MODEL") return text(metadata.starting_model);
    if (key == "DATA SCALING SOFTWARE") {
      return add_software(BioSoftwareClassification::DataScaling, value, "Remark200");
    }
    if (key == "INTENSITY-INTEGRATION SOFTWARE") {
      return add_software(BioSoftwareClassification::DataReduction, value, "Remark200");
    }
    if (key == "METHOD USED TO DETERMINE THE STRUCTURE") return text(metadata.solved_by);
    if (metadata.experiments.empty()) return std::nullopt;
    // The references below use back() and front(), which are undefined on empty vectors.
    if (metadata.crystals.empty() || metadata.crystals.back().diffractions.empty()) {
      return "Remark200(MissingExperimentalRows)";
    }
    // Rows go to the newest experiment and crystal and to that crystal's first diffraction. The
    // references stay valid because nothing below adds to those vectors.
    BioExperimentInfo& exp = metadata.experiments.back();
    BioExperimentalCrystalInfo& crystal = metadata.crystals.back();
    BioDiffractionInfo& d = crystal.diffractions.front();
    BioReflectionsInfo& r = exp.reflections;
    // An absent number reads as 0; only one outside 32 bits is an error.
    const auto integer = [&](std::int32_t& target) -> std::optional<std::string> {
      const auto parsed = parse_int_prefix(rest);
      if (!parsed) return "Remark200(IntegerOutsideSourceDefinedRange)";
      target = *parsed;
      return std::nullopt;
    };
    if (key == "EXPERIMENT TYPE") return text(exp.method);
    if (key == "NUMBER OF CRYSTALS USED") return integer(exp.number_of_crystals);
    if (key == "NUMBER OF UNIQUE REFLECTIONS") return integer(exp.unique_reflections);
    // Maps each key to the field it fills. The addresses depend on the newest entries, so the
    // table is built again for each call.
    const std::pair<std::string_view, double*> numbers[] = {
        {"RESOLUTION RANGE HIGH      (A)", &r.resolution_high},
        {"RESOLUTION RANGE LOW       (A)", &r.resolution_low},
        {"COMPLETENESS FOR RANGE     (%)", &r.completeness},
        {"DATA REDUNDANCY", &r.redundancy},
        {"R MERGE                    (I)", &r.r_merge},
        {"R SYM                      (I)", &r.r_sym},
        {"<I/SIGMA(I)> FOR THE DATA SET", &r.mean_i_over_sigma},
        {"TEMPERATURE           (KELVIN)", &d.temperature},
    };
    for (const auto& [name, target] : numbers) {
      if (key == name) {
        *target = remark_number(rest);
        return std::nullopt;
      }
    }
    if (key == "PH") {
      // A single number goes to ph; anything else, such as the range "6.5-7.0", is kept as text in
      // ph_range.
      if (plain_number(rest)) {
        crystal.ph = remark_number(rest);
        return std::nullopt;
      }
      return text(crystal.ph_range);
    }
    if (key == "REMARK") {
      description_continues = true;
      // Remembers which crystal the following indented lines extend. The size is at least 1 here
      // because of the check above.
      description_crystal = metadata.crystals.size() - 1;
      return text(crystal.description);
    }
    if (key == "DATE OF DATA COLLECTION") {
      d.collection_date = pdb_date_to_iso(value);
      return std::nullopt;
    }
    if (key == "SYNCHROTRON              (Y/N)") {
      // Besides being a value, this word steers the next key: it decides which field RADIATION
      // SOURCE fills, so the Y/N row has to come first. Coming later, it would overwrite the
      // source already read.
      if (!value.empty() && value[0] == 'Y') d.source = "SYNCHROTRON";
      return std::nullopt;
    }
    if (key == "RADIATION SOURCE") return text(d.source == "SYNCHROTRON" ? d.synchrotron : d.source);
    if (key == "NEUTRON SOURCE") return text(d.source);
    if (key == "BEAMLINE") {
      if (auto bad = text(d.beamline)) return bad;
      // With the synchrotron "ABC" and the beamline "1", the source type becomes "ABC BEAMLINE 1".
      // It is built only when the synchrotron is already known and no type has been set.
      if (!d.synchrotron.empty() && d.source_type.empty()) {
        d.source_type = d.synchrotron + " BEAMLINE " + d.beamline;
      }
      return std::nullopt;
    }
    if (key == "X-RAY GENERATOR MODEL") return text(d.source_type);
    if (key == "MONOCHROMATIC OR LAUE    (M/L)") {
      // Keeps just the first byte of the answer, with 0 for an empty one.
      d.mono_or_laue = value.empty() ? 0 : static_cast<std::uint8_t>(value[0]);
      return std::nullopt;
    }
    if (key == "WAVELENGTH OR RANGE        (A)") return text(d.wavelengths);
    if (key == "MONOCHROMATOR") return text(d.monochromator);
    if (key == "OPTICS") return text(d.optics);
    if (key == "DETECTOR TYPE") return text(d.detector);
    if (key == "DETECTOR MANUFACTURER") return text(d.detector_make);
    // The remaining keys describe a shell and have nowhere to go until its heading has been seen.
    if (exp.shells.empty()) return std::nullopt;
    BioReflectionsInfo& shell = exp.shells.back();
    const std::pair<std::string_view, double*> shell_numbers[] = {
        {"HIGHEST RESOLUTION SHELL, RANGE HIGH (A)", &shell.resolution_high},
        {"HIGHEST RESOLUTION SHELL, RANGE LOW  (A)", &shell.resolution_low},
        {"COMPLETENESS FOR SHELL     (%)", &shell.completeness},
        {"DATA REDUNDANCY IN SHELL", &shell.redundancy},
        {"R MERGE FOR SHELL          (I)", &shell.r_merge},
        {"R SYM FOR SHELL            (I)", &shell.r_sym},
        {"<I/SIGMA(I)> FOR SHELL", &shell.mean_i_over_sigma},
    };
    for (const auto& [name, target] : shell_numbers) {
      if (key == name) {
        *target = remark_number(rest);
        return std::nullopt;
      }
    }
    return std::nullopt;
  }

  // The values are given by position, so this relies on the struct starting with seven reals. A
  // member added after them would take its default rather than NaN.
  static BioReflectionsInfo nan_reflections() {
    const double nan = std::nan("");
    return BioReflectionsInfo{nan, nan, nan, nan, nan, nan, nan};
  }

  // Error for a line that ends before a column the reader has to look at. A width of 0 is used
  // where a single column is out of reach, not a whole field.
  static std::string undefined_access(std::size_t offset, std::size_t width, std::size_t length) {
    return "Remark350(SourceUndefinedAccess { offset: " + std::to_string(offset) +
           ", width: " + std::to_string(width) + ", record_length: " + std::to_string(length) + " })";
  }

  // Copies a text field of an assembly row. A short line gives a shorter or empty text rather than
  // an error; only bytes that aren't UTF-8 fail, and the target then keeps its old value.
  std::optional<std::string> field_text(std::string_view line, std::size_t start, std::size_t width,
                                        std::string& target) {
    const std::string_view text = line_field(line, start, width);
    if (!is_utf8(text)) {
      return "Remark350(TextNotUtf8 { field_offset: " + std::to_string(start) +
             ", valid_up_to: " + std::to_string(remark_valid_prefix(text)) + " })";
    }
    target = std::string(text);
    return std::nullopt;
  }

  // Reads one row of remark 350. A BIOMOLECULE row opens an assembly, an APPLY row opens a
  // generator with its chains, and BIOMT rows add operators to that generator. Keys are recognised
  // by their first words together with the exact column of the colon.
  std::optional<std::string> assembly(std::string_view line) {
    const std::size_t L = line.size();
    // The same limit that key_at applies: a column may lie at most one past the line's length, so
    // column 22 needs 21 bytes.
    if (L < 21) return undefined_access(22, 0, L);
    std::string_view text = line.substr(11);
    // A NUL byte ends the text, so a colon behind it doesn't count.
    if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
    const std::size_t colon_in_text = text.find(':');
    // Found within the text that starts at byte 11, then shifted to count from the start of the
    // line like the columns below.
    const std::size_t colon = colon_in_text == std::string_view::npos ? std::string_view::npos : colon_in_text + 11;
    if (colon == 22 && line.substr(11, 11) == "BIOMOLECULE") {
      BioAssembly a;
      const double nan = std::nan("");
      a.buried_surface_area = a.surface_area = a.solvent_free_energy_change = nan;
      if (auto bad = field_text(line, 23, 20, a.name)) return bad;
      assemblies.push_back(std::move(a));
      return std::nullopt;
    }
    // Rows ahead of the first BIOMOLECULE row have no assembly to belong to and are ignored.
    if (assemblies.empty()) return std::nullopt;
    BioAssembly& a = assemblies.back();
    if (text.size() >= 7 && line.substr(11, 7) == "  BIOMT") {
      const char digit = L > 18 ? line[18] : 0;
      // The translation takes bytes 58 to 67, so a line of 59 to 67 bytes would cut it short and
      // is an error. A shorter line isn't read as a matrix row at all: `row` stays 0 and the
      // pending transform is unchanged.
      if (L >= 59 && L <= 67 && digit >= '1' && digit <= '3') return undefined_access(58, 10, L);
      BioTransform copy = pending;
      int row = 0;
      if (L >= 59) {
        row = digit - '0';
        if (row >= 1 && row <= 3) {
          // The three matrix values are ten bytes wide and start at 23, 33 and 43; the translation
          // follows at 58 after a gap.
          for (int j = 0; j < 3; ++j) copy.matrix[row - 1][j] = remark_number(line.substr(23 + 10 * j, 10));
          copy.translation[row - 1] = remark_number(line.substr(58, 10));
        }
      }
      // The third row completes the operator, which takes its name from that same line and joins
      // the newest generator. With no generator open, the row is only stored in `pending`.
      if (row == 3 && !a.generators.empty()) {
        BioAssemblyOperator op;
        std::string name;
        if (auto bad = field_text(line, 20, 3, name)) return bad;
        op.name = std::move(name);
        op.transform = copy;
        a.generators.back().operators.push_back(std::move(op));
        pending = BioTransform{};
      } else {
        pending = copy;
      }
      return std::nullopt;
    }
    if (L < 43) return undefined_access(44, 0, L);
    if (colon == 44 && text.size() >= 17 && text.starts_with("AUTHOR DETERMINED")) {
      a.author_determined = true;
      return field_text(line, 45, 35, a.oligomeric_details);
    }
    // Three outcomes: empty when the line is too short to reach the column, otherwise whether both
    // the first words and the colon's position match.
    const auto key_at = [&](std::size_t column, std::string_view key) -> std::optional<bool> {
      if (column > L + 1) return std::nullopt;
      return text.starts_with(key) && colon == column;
    };
    struct KeyRow {
      std::size_t column;
      std::string_view key;
      int action;
    };
    // Each column is where the colon falls when the full key starts at byte 11: "SOFTWARE USED"
    // has 13 letters, and 11 + 13 = 24. The row with the largest column comes first, so a line
    // under 50 bytes fails there and the later rows can't fail for length.
    static constexpr KeyRow rows[] = {
        {51, "SOFTWARE DETERMINED", 1}, {24, "SOFTWARE USED", 2},
        {36, "TOTAL BURIED SURFACE AREA", 3}, {38, "SURFACE AREA OF THE COMPLEX", 4},
        {40, "CHANGE IN SOLVENT FREE ENERGY", 5}, {40, "APPLY THE FOLLOWING TO CHAINS", 6},
        {40, "                   AND CHAINS", 7}};
    for (const KeyRow& row : rows) {
      const auto holds = key_at(row.column, row.key);
      if (!holds) return undefined_access(row.column, 0, L);
      if (!*holds) continue;
      // An area or energy needs all 12 bytes of its field; a cut-off number is an error rather
      // than a smaller value.
      const auto area = [&](std::size_t start, double& target) -> std::optional<std::string> {
        if (L < start + 12) return undefined_access(start, 12, L);
        target = remark_number(line.substr(start, 12));
        return std::nullopt;
      };
      switch (row.action) {
        case 1:
          a.software_determined = true;
          return field_text(line, 52, 28, a.oligomeric_details);
        case 2:
          return field_text(line, 25, 55, a.software_name);
        case 3:
          return area(37, a.buried_surface_area);
        case 4:
          return area(39, a.surface_area);
        case 5:
          return area(41, a.solvent_free_energy_change);
        // Covers both chain rows: action 6 opens a new generator, while action 7 continues the
        // chain list of the newest one.
        default: {
          if (row.action == 7 && a.generators.empty()) return std::nullopt;
          std::string chains;
          // Read before the generator is added, so a field that fails leaves no empty generator
          // behind.
          if (auto bad = field_text(line, 41, 39, chains)) return bad;
          if (row.action == 6) a.generators.emplace_back();
          std::size_t i = 0;
          while (i < chains.size()) {
            while (i < chains.size() && (chains[i] == ',' || chains[i] == ' ')) ++i;
            std::size_t j = i;
            while (j < chains.size() && chains[j] != ',' && chains[j] != ' ') ++j;
            // The length test keeps a trailing comma, as on a list that goes on in the next row,
            // from adding an empty chain name: "A, B," gives "A" and "B".
            if (j > i) a.generators.back().chains.push_back(chains.substr(i, j - i));
            i = j;
          }
          return std::nullopt;
        }
      }
    }
    return std::nullopt;
  }


  // ---- REMARK 3 --------------------------------------------------------------

  bool tls_continues = false;
  // Where the selection being continued lives. Indexes are used because adding a refinement, group
  // or selection can move the storage; remark3 checks them before each use.
  std::size_t tls_refinement = 0, tls_group = 0, tls_selection = 0;

  // Unset values for a whole refinement and for a single resolution bin alike: NaN for reals and
  // -1 for counts.
  static BioBasicRefinementInfo nan_refinement_values() {
    const double nan = std::nan("");
    BioBasicRefinementInfo b;
    b.resolution_high = b.resolution_low = b.completeness = nan;
    b.reflection_count = b.work_set_count = b.rfree_set_count = -1;
    b.r_all = b.r_work = b.r_free = b.cc_fo_fc_work = b.cc_fo_fc_free = nan;
    b.fsc_work = b.fsc_free = b.cc_intensity_work = b.cc_intensity_free = nan;
    return b;
  }

  // Like parse_int_prefix but without a sign, so "-3" stops at once and gives 0, as does text
  // without digits.
  static std::optional<std::int32_t> parse_unsigned_prefix(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && remark_blank(text[i])) ++i;
    std::int64_t value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      value = value * 10 + (text[i++] - '0');
      if (value > INT32_MAX) return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
  }

  // Separates three results: an id, no usable id, and a number too large for 32 bits. The caller
  // drops the row for the second and fails for the third.
  struct TlsSeqId {
    bool overflow = false;
    std::optional<PdbSeqId> id;  // absent for no id
  };

  // Accepts a signed number followed by at most one character, the insertion code. "12A" gives 12
  // with code 'a', while "12AB" and "A" give no id.
  static TlsSeqId parse_tls_seq_id(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && remark_blank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const std::size_t digits = i;
    std::int64_t value = 0;
    bool overflow = false;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      value = value * 10 + (text[i++] - '0');
      if (value > std::int64_t{INT32_MAX} + 1) overflow = true;
    }
    if (i == digits || text.size() - i > 1) return {};
    value = negative ? -value : value;
    if (overflow || value > INT32_MAX || value < INT32_MIN) return {true, std::nullopt};
    PdbSeqId id{static_cast<std::int32_t>(value), std::nullopt};
    if (i < text.size()) {
      // Letters are stored in lower case; a space is unchanged by the bit and means no code.
      const auto code = static_cast<std::uint8_t>(text[i] | 0x20);
      if (code != ' ') id.ins_code = code;
    }
    return {false, id};
  }

  // Splits "count; weight; function": "1234 ; 2.00 ; HARMONIC" gives 1234, 2.0 and the text after
  // the second semicolon. Parts that are left out keep NaN or empty text.
  std::optional<std::string> add_restraint(BioRefinementInfo& refinement, const char* name,
                                           std::string_view value) {
    // A value starting with N is taken as not given, and no restraint is added.
    if (!value.empty() && value[0] == 'N') return std::nullopt;
    std::size_t i = 0;
    while (i < value.size() && remark_blank(value[i])) ++i;
    std::int64_t count = 0;
    while (i < value.size() && value[i] >= '0' && value[i] <= '9') {
      count = count * 10 + (value[i++] - '0');
      // Checked after each digit, so the sum can't overflow and the later cast to 32 bits loses
      // nothing.
      if (count > INT32_MAX) return "Remark3(IntegerOutsideSourceDefinedRange)";
    }
    BioRefinementRestraint restraint;
    restraint.name = name;
    restraint.count = static_cast<std::int32_t>(count);
    restraint.weight = std::nan("");
    restraint.dev_ideal = std::nan("");
    std::string_view rest = value.substr(i);
    if (const std::size_t nul = rest.find('\0'); nul != std::string_view::npos) rest = rest.substr(0, nul);
    const std::size_t semi = rest.find(';');
    if (semi != std::string_view::npos) {
      const std::string_view after = rest.substr(semi + 1);
      const SourceNumber weight = parse_source_number(after);
      restraint.weight = weight.value;
      // Searching from the end of the parsed number skips the weight itself.
      const std::size_t next = after.find(';', weight.consumed);
      if (next != std::string_view::npos) {
        const std::string_view function = pdb_text_field(after.substr(next + 1, 50));
        if (!is_utf8(function)) return text_not_utf8_remark("Remark3", function);
        restraint.function = std::string(function);
      }
    }
    refinement.restr_stats.push_back(std::move(restraint));
    return std::nullopt;
  }

  // Reads one row of the refinement remark. A heading opens a refinement or a bin, TLS rows open
  // groups and selections, and the other rows fill the newest of these.
  std::optional<std::string> remark3(std::string_view line) {
    if (const std::size_t nul = line.find('\0'); nul != std::string_view::npos) line = line.substr(0, nul);
    // The length is tested again because cutting at a NUL may have shortened the line since the
    // check in line().
    if (line.size() < 12) return std::nullopt;
    std::size_t key_start = 10;
    while (key_start < line.size() && (line[key_start] == ' ' || line[key_start] == '\t')) ++key_start;
    const std::size_t colon = line.find(':', key_start);
    const std::string_view key = remark_trim_end(
        line.substr(key_start, (colon == std::string_view::npos ? line.size() : colon) - key_start));
    if (tls_continues) {
      // Text starting at byte 18 or later, or a blank line, continues the selection. A new
      // "SELECTION:" with its colon at 23 starts at byte 14, so it ends the continuation and is
      // read as a row of its own.
      if (key_start >= 18 || key_start >= line.size()) {
        if (tls_refinement >= metadata.refinement.size() ||
            tls_group >= metadata.refinement[tls_refinement].tls_groups.size() ||
            tls_selection >= metadata.refinement[tls_refinement].tls_groups[tls_group].selections.size()) {
          return "Remark3(MissingContinuationTarget)";
        }
        if (!is_utf8(key)) return text_not_utf8_remark("Remark3", key);
        std::string& details =
            metadata.refinement[tls_refinement].tls_groups[tls_group].selections[tls_selection].details;
        details.push_back(' ');
        details += key;
        return std::nullopt;
      }
      tls_continues = false;
    }
    if (colon == std::string_view::npos) {
      // Later rows fill this new refinement until the heading appears again, so a file with
      // several refinements gets one entry each, with ids counting from 1.
      if (key == "DATA USED IN REFINEMENT.") {
        BioRefinementInfo refinement;
        refinement.id = std::to_string(metadata.refinement.size() + 1);
        refinement.basic = nan_refinement_values();
        refinement.bin_count = -1;
        const double nan = std::nan("");
        refinement.mean_b = nan;
        refinement.aniso_b = {nan, nan, nan, nan, nan, nan};
        refinement.luzzati_error = refinement.dpi_blow_r = refinement.dpi_blow_rfree = nan;
        refinement.dpi_cruickshank_r = refinement.dpi_cruickshank_rfree = nan;
        metadata.refinement.push_back(std::move(refinement));
      } else if (key == "FIT IN THE HIGHEST RESOLUTION BIN.") {
        if (!metadata.refinement.empty()) metadata.refinement.back().bins.push_back(nan_refinement_values());
      }
      return std::nullopt;
    }
    std::size_t value_start = colon + 1;
    while (value_start < line.size() && (line[value_start] == ' ' || line[value_start] == '\t')) ++value_start;
    const std::string_view value = remark_trim_end(line.substr(std::min(value_start, line.size())));
    if (value == "NULL") return std::nullopt;
    // The program goes to the metadata rather than to a refinement, so it is kept even when it
    // comes ahead of the first heading.
    if (key == "PROGRAM") return add_software(BioSoftwareClassification::Refinement, value, "Remark3");
    if (metadata.refinement.empty()) return std::nullopt;
    BioRefinementInfo& ref = metadata.refinement.back();
    BioBasicRefinementInfo& basic = ref.basic;
    const auto count = [&](std::int32_t& target) -> std::optional<std::string> {
      const auto parsed = parse_int_prefix(value);
      if (!parsed) return "Remark3(IntegerOutsideSourceDefinedRange)";
      target = *parsed;
      return std::nullopt;
    };
    const auto text = [&](std::string& target) -> std::optional<std::string> {
      if (!is_utf8(value)) return text_not_utf8_remark("Remark3", value);
      target = std::string(value);
      return std::nullopt;
    };
    // Compared with the key in full, inner blanks included. The six B factors are stored in the
    // order 11, 22, 33, 12, 13, 23.
    const std::pair<std::string_view, double*> numbers[] = {
        {"RESOLUTION RANGE HIGH (ANGSTROMS)", &basic.resolution_high},
        {"RESOLUTION RANGE LOW  (ANGSTROMS)", &basic.resolution_low},
        {"COMPLETENESS FOR RANGE        (%)", &basic.completeness},
        {"R VALUE     (WORKING + TEST SET)", &basic.r_all},
        {"R VALUE            (WORKING SET)", &basic.r_work},
        {"FREE R VALUE", &basic.r_free},
        {"CORRELATION COEFFICIENT FO-FC", &basic.cc_fo_fc_work},
        {"CORRELATION COEFFICIENT FO-FC FREE", &basic.cc_fo_fc_free},
        {"MEAN B VALUE      (OVERALL, A**2)", &ref.mean_b},
        {"B11 (A**2)", &ref.aniso_b[0]}, {"B22 (A**2)", &ref.aniso_b[1]},
        {"B33 (A**2)", &ref.aniso_b[2]}, {"B12 (A**2)", &ref.aniso_b[3]},
        {"B13 (A**2)", &ref.aniso_b[4]}, {"B23 (A**2)", &ref.aniso_b[5]},
        {"ESD FROM LUZZATI PLOT                    (A)", &ref.luzzati_error},
        {"DPI (BLOW EQ-10) BASED ON R VALUE        (A)", &ref.dpi_blow_r},
        {"DPI (BLOW EQ-9) BASED ON FREE R VALUE    (A)", &ref.dpi_blow_rfree},
        {"DPI (CRUICKSHANK) BASED ON R VALUE       (A)", &ref.dpi_cruickshank_r},
        {"DPI (CRUICKSHANK) BASED ON FREE R VALUE  (A)", &ref.dpi_cruickshank_rfree},
    };
    for (const auto& [name, target] : numbers) {
      if (key == name) {
        *target = remark_number(value);
        return std::nullopt;
      }
    }
    if (key == "NUMBER OF REFLECTIONS") return count(basic.reflection_count);
    if (key == "FREE R VALUE TEST SET COUNT") return count(basic.rfree_set_count);
    if (key == "TOTAL NUMBER OF BINS USED") return count(ref.bin_count);
    if (key == "CROSS-VALIDATION METHOD") return text(ref.cross_validation_method);
    if (key == "FREE R VALUE TEST SET SELECTION") return text(ref.rfree_selection_method);
    // Bin keys are tried only once a bin is open; they fill the newest one.
    if (!ref.bins.empty()) {
      BioBasicRefinementInfo& bin = ref.bins.back();
      const std::pair<std::string_view, double*> bin_numbers[] = {
          {"BIN RESOLUTION RANGE HIGH       (A)", &bin.resolution_high},
          {"BIN RESOLUTION RANGE LOW        (A)", &bin.resolution_low},
          {"BIN COMPLETENESS (WORKING+TEST) (%)", &bin.completeness},
          {"BIN R VALUE          (WORKING+TEST)", &bin.r_all},
          {"BIN R VALUE           (WORKING SET)", &bin.r_work},
          {"BIN FREE R VALUE", &bin.r_free},
      };
      for (const auto& [name, target] : bin_numbers) {
        if (key == name) {
          *target = remark_number(value);
          return std::nullopt;
        }
      }
      if (key == "REFLECTIONS IN BIN   (WORKING+TEST)") return count(bin.reflection_count);
      if (key == "REFLECTIONS IN BIN    (WORKING SET)") return count(bin.work_set_count);
      if (key == "BIN FREE R VALUE TEST SET COUNT") return count(bin.rfree_set_count);
    }
    // Pairs each restraint key with the name under which it is stored.
    static constexpr std::pair<std::string_view, const char*> restraints[] = {
        {"BOND LENGTHS", "t_bond_d"}, {"BOND ANGLES", "t_angle_deg"},
        {"TORSION ANGLES", "t_dihedral_angle_d"}, {"TRIGONAL CARBON PLANES", "t_trig_c_planes"},
        {"GENERAL PLANES", "t_gen_planes"}, {"ISOTROPIC THERMAL FACTORS", "t_it"},
        {"BAD NON-BONDED CONTACTS", "t_nbd"}, {"IMPROPER TORSIONS", "t_improper_torsion"},
        {"CHIRAL IMPROPER TORSION", "t_chiral_improper_torsion"},
        {"SUM OF OCCUPANCIES", "t_sum_occupancies"}, {"UTILITY DISTANCES", "t_utility_distance"},
        {"UTILITY ANGLES", "t_utility_angle"}, {"UTILITY TORSION", "t_utility_torsion"},
        {"IDEAL-DIST CONTACT TERM", "t_ideal_dist_contact"}};
    for (const auto& [name, restraint] : restraints) {
      if (key == name) return add_restraint(ref, restraint, value);
    }
    if (key == "TLS GROUP") {
      const auto number = parse_unsigned_prefix(value);
      if (!number) return "Remark3(IntegerOutsideSourceDefinedRange)";
      BioTlsGroup group;
      if (auto bad = text(group.id)) return bad;
      // Keeps the low 16 bits as a signed number, so 40000 becomes -25536. The id holds the
      // group's full text.
      group.num_id = static_cast<std::int16_t>(static_cast<std::uint16_t>(*number & 0xFFFF));
      const double nan = std::nan("");
      // NaN marks tensor elements that no later row supplies.
      group.t.fill(nan);
      group.l.fill(nan);
      for (auto& row : group.s) row.fill(nan);
      ref.tls_groups.push_back(std::move(group));
      return std::nullopt;
    }
    if (ref.tls_groups.empty()) return std::nullopt;
    BioTlsGroup& group = ref.tls_groups.back();
    // SELECTION counts only with its colon at column 23, whereas SET is accepted at any column.
    if ((key == "SELECTION" && colon == 23) || key == "SET") {
      BioTlsSelection selection;
      if (auto bad = text(selection.details)) return bad;
      group.selections.push_back(std::move(selection));
      tls_continues = true;
      // Taken after the selection has been added, so each size minus one points at the newest
      // entry.
      tls_refinement = metadata.refinement.size() - 1;
      tls_group = ref.tls_groups.size() - 1;
      tls_selection = group.selections.size() - 1;
      return std::nullopt;
    }
    if (key == "RESIDUE RANGE") {
      const std::size_t value_end = value_start + value.size();
      // The second residue field starts 21 bytes after the colon. If the value ends before that,
      // there is no end of range and the row is dropped.
      if (value.empty() || value_end < colon + 22) return std::nullopt;
      const std::string_view chain1 = line_field(line, colon + 1, 5);
      const std::string_view residue1 = line_field(line, colon + 6, 6);
      const std::string_view chain2 = line_field(line, colon + 16, 5);
      const std::string_view residue2 = line_field(line, colon + 21, 6);
      // A selection holds one chain, so a range that runs from one chain to another is dropped
      // without an error.
      if (chain1 != chain2) return std::nullopt;
      const TlsSeqId begin = parse_tls_seq_id(residue1);
      if (begin.overflow) return "Remark3(IntegerOutsideSourceDefinedRange)";
      const TlsSeqId end = parse_tls_seq_id(residue2);
      if (end.overflow) return "Remark3(IntegerOutsideSourceDefinedRange)";
      if (!begin.id || !end.id) return std::nullopt;
      // The packed form isn't kept; the call only tests that the chain name can be packed, and the
      // selection stores it as text.
      if (!pack_ascii4(chain1)) {
        return "Remark3(TlsChainIdNotRepresentable { width: " + std::to_string(chain1.size()) + " })";
      }
      BioTlsSelection selection;
      selection.chain = std::string(chain1);
      selection.res_begin = *begin.id;
      selection.res_end = *end.id;
      group.selections.push_back(std::move(selection));
      return std::nullopt;
    }
    if (key == "ORIGIN FOR THE GROUP (A)") {
      std::vector<std::string_view> pieces;
      std::size_t i = 0;
      while (i < value.size()) {
        while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
        std::size_t j = i;
        while (j < value.size() && value[j] != ' ' && value[j] != '\t') ++j;
        if (j > i) pieces.push_back(value.substr(i, j - i));
        i = j;
      }
      // With more or fewer than three parts the origin stays as it was, rather than being filled
      // in part.
      if (pieces.size() == 3) {
        for (int k = 0; k < 3; ++k) group.origin[k] = remark_number(pieces[k]);
      }
      return std::nullopt;
    }
    // Reads three characters without a length check, so callers test the size first.
    const auto tensor_name = [](std::string_view t) {
      return (t[0] == 'T' || t[0] == 'L' || t[0] == 'S') && t[1] >= '1' && t[1] <= '3' &&
             t[2] >= '1' && t[2] <= '3';
    };
    if (key.size() == 3 && tensor_name(key)) {
      std::vector<std::string_view> pieces;
      // Starts again at the key because one row can hold several pairs: "T11: 0.1 T22: 0.2" is
      // split into four pieces and read two at a time.
      const std::string_view whole = line.substr(key_start);
      std::size_t i = 0;
      while (i < whole.size()) {
        while (i < whole.size() && (whole[i] == ' ' || whole[i] == '\t')) ++i;
        std::size_t j = i;
        while (j < whole.size() && whole[j] != ' ' && whole[j] != '\t') ++j;
        if (j > i) pieces.push_back(whole.substr(i, j - i));
        i = j;
      }
      // T and L are symmetric and keep six values in the order 11, 22, 33, 12, 13, 23, so T12 and
      // T21 both land in slot 3. S isn't symmetric and fills a full 3 by 3 array.
      static constexpr int kSymmetricSlot[3][3] = {{0, 3, 4}, {3, 1, 5}, {4, 5, 2}};
      // The bound p + 1 drops a final name that has no number after it.
      for (std::size_t p = 0; p + 1 < pieces.size(); p += 2) {
        const std::string_view name = pieces[p];
        if (!((name.size() == 3 || (name.size() == 4 && name[3] == ':')) && tensor_name(name))) continue;
        const double number = remark_number(pieces[p + 1]);
        const int i1 = name[1] - '1', j1 = name[2] - '1';
        if (name[0] == 'T') group.t[kSymmetricSlot[i1][j1]] = number;
        else if (name[0] == 'L') group.l[kSymmetricSlot[i1][j1]] = number;
        else group.s[i1][j1] = number;
      }
    }
    return std::nullopt;
  }

  // Finds the remark number and hands the line to its reader; other numbers are ignored.
  std::optional<std::string> line(std::string_view text) {
    // The readers rely on this: with at least 12 bytes, the number in bytes 7 to 9 and any slice
    // from byte 11 are within the line.
    if (text.size() <= 11) return std::nullopt;
    std::size_t i = 7;
    while (i < 9 && text[i] == ' ') ++i;
    // With only byte 9 left, a blank or a lone sign means there is no number. For "REMARK   3" the
    // loop stops at 9 on the digit itself, and for "REMARK 350" it stops at 7.
    if (i == 9 && (text[9] == ' ' || text[9] == '+' || text[9] == '-')) return std::nullopt;
    bool negative = false;
    if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
    int number = 0;
    while (i < 10 && text[i] >= '0' && text[i] <= '9') number = number * 10 + (text[i++] - '0');
    if (negative) number = -number;
    std::optional<std::string> failed;
    switch (number) {
      case 2: failed = remark2(text); break;
      case 3: failed = remark3(text); break;
      case 200:
      case 230:
      case 240: failed = experiment(text); break;
      case 300: failed = remark300(text); break;
      case 350: failed = assembly(text); break;
      default: break;
    }
    if (failed) return failed;
    // Falls back on the first refinement with a usable high limit. It runs after each line, so
    // once a refinement has supplied the value, a later remark 2 no longer changes it.
    if (resolution == 0.0) {
      for (const BioRefinementInfo& refinement : metadata.refinement) {
        const double high = refinement.basic.resolution_high;
        // NaN compares unequal to zero, so an unset limit has to be excluded separately.
        if (high != 0.0 && !std::isnan(high)) {
          resolution = high;
          break;
        }
      }
    }
    return std::nullopt;
  }
};

}  // namespace

// Returns nothing on success or the text of the first error. The outputs are filled as lines are
// read, so after an error they hold what came before it. A resolution that isn't zero on entry is
// kept.
std::optional<std::string> read_remark_metadata(const std::vector<std::string>& lines,
                                                BioMetadata& metadata, double& resolution,
                                                std::vector<BioAssembly>& assemblies) {
  RemarkReader reader{metadata, resolution, assemblies};
  for (const std::string& text : lines) {
    if (auto failed = reader.line(text)) return failed;
  }
  return std::nullopt;
}

}  // namespace tarvex::bio
