/*
 * Parses the embedded residue table into memory on first use and answers queries from it. A name
 * is resolved to an entry index according to its length, and the index then selects the entry; a
 * failed lookup gives the index of the not-found entry, so the two steps chain without a check.
 * Letter-to-name conversion uses small fixed tables, and finding a modified residue's parent
 * combines both: entry to letter, letter to name, name to index.
 */
#include "bio/residue_dictionary.hpp"

#include <array>
#include <charconv>
#include <cstdlib>
#include <string>
#include <unordered_map>

namespace tarvex::embedded {
extern const std::string_view residue_dictionary_tsv;
}  // namespace tarvex::embedded

namespace tarvex::bio {
namespace {

struct ResidueTable {
  std::array<ResidueInfo, kResidueEntryCount> entries;
  std::unordered_map<std::string, std::uint16_t> three_letter;
  std::unordered_map<std::string, std::uint16_t> two_letter;
  std::unordered_map<char, std::uint16_t> one_letter;
};

// An enumerator's value is its position in `names`, so this list, the one in `kind_name` and the
// enum must keep the same order. "RNA" is at position 5, which casts to `RNA`.
ResidueInfoKind residue_kind_from_text(std::string_view text) {
  static constexpr std::array<std::string_view, 12> names{
      "UNKNOWN", "AA", "AAD", "PAA", "MAA", "RNA", "DNA", "BUF", "HOH", "PYR", "KET", "ELS"};
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == text) return static_cast<ResidueInfoKind>(i);
  }
  return ResidueInfoKind::UNKNOWN;
}

// The table is a fixed build input; a malformed row is a build fault that
// the dictionary tests catch, so parsing keeps what it can read.
ResidueTable parse_residue_table() {
  ResidueTable table;
  for (std::uint16_t i = 0; i < kResidueEntryCount; ++i) table.entries[i].code = i;
  std::string_view text = embedded::residue_dictionary_tsv;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (line.empty() || line.front() == '#') continue;
    // A short row leaves its missing fields empty, and the steps below read those as zero, blank
    // or `UNKNOWN`.
    std::array<std::string_view, 7> fields{};
    for (std::size_t f = 0; f < fields.size(); ++f) {
      const std::size_t tab = line.find('\t');
      fields[f] = line.substr(0, tab);
      line = tab == std::string_view::npos ? std::string_view{} : line.substr(tab + 1);
    }
    unsigned index = 0;
    std::from_chars(fields[0].data(), fields[0].data() + fields[0].size(), index);
    // Keeps entry 367 at its defaults, so no row can overwrite the not-found entry.
    if (index >= kResidueNotFound) continue;
    ResidueInfo& info = table.entries[index];
    // A view into the embedded text, which has to outlive the table.
    info.name = fields[1];
    info.kind = residue_kind_from_text(fields[2]);
    info.linking_type = static_cast<std::uint8_t>(fields[3].empty() ? 0 : fields[3][0] - '0');
    info.one_letter_code = fields[4] == "." || fields[4].empty() ? ' ' : fields[4][0];
    unsigned hydrogens = 0;
    std::from_chars(fields[5].data(), fields[5].data() + fields[5].size(), hydrogens);
    info.hydrogen_count = static_cast<std::uint8_t>(hydrogens);
    info.weight = std::strtof(std::string(fields[6]).c_str(), nullptr);
    const auto key = std::string(info.name);
    // `emplace` keeps the first index when a name repeats. Beyond 326, a name longer than two
    // characters goes into no map and can be reached by index alone.
    if (index <= 326) table.three_letter.emplace(key, index);
    else if (key.size() == 2) table.two_letter.emplace(key, index);
    else if (key.size() == 1) table.one_letter.emplace(key[0], index);
  }
  return table;
}

// The local static is built by the first caller, with other threads waiting, and references into
// it stay valid until program exit.
const ResidueTable& residue_table() {
  static const ResidueTable table = parse_residue_table();
  return table;
}

char residue_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

}  // namespace

std::string_view kind_name(ResidueInfoKind kind) {
  static constexpr std::array<std::string_view, 12> names{
      "UNKNOWN", "AA", "AAD", "PAA", "MAA", "RNA", "DNA", "BUF", "HOH", "PYR", "KET", "ELS"};
  const auto index = static_cast<std::size_t>(kind);
  return index < names.size() ? names[index] : "UNKNOWN";
}

bool ResidueInfo::is_amino_acid() const {
  return kind == ResidueInfoKind::AA || kind == ResidueInfoKind::AAD ||
         kind == ResidueInfoKind::PAA || kind == ResidueInfoKind::MAA;
}

bool ResidueInfo::is_standard() const {
  return one_letter_code >= 'A' && one_letter_code <= 'Z';
}

std::uint16_t lookup_residue_info(std::string_view name) {
  const ResidueTable& table = residue_table();
  switch (name.size()) {
    case 1: {
      const auto found = table.one_letter.find(residue_upper(name[0]));
      return found == table.one_letter.end() ? kResidueNotFound : found->second;
    }
    case 2: {
      // Both spellings of a deoxynucleotide share one key: "+A" and "DA" look up "DA". Case
      // matters here, unlike for one- and three-letter names.
      if ((name[0] == '+' || name[0] == 'D') &&
          std::string_view("ACGINTU").find(name[1]) != std::string_view::npos) {
        const auto found = table.two_letter.find(std::string{'D', name[1]});
        return found == table.two_letter.end() ? kResidueNotFound : found->second;
      }
      const auto found = table.two_letter.find(std::string(name));
      // Two-letter entries at 327 to 341 are refused here; the branch above is the one way to
      // reach such an entry by name.
      if (found == table.two_letter.end() || found->second < 342) return kResidueNotFound;
      return found->second;
    }
    case 3: {
      std::string key{residue_upper(name[0]), residue_upper(name[1]), residue_upper(name[2])};
      // These aliases return fixed row numbers, so renumbering the table means changing them too.
      // The key is already in upper case: "wat" gives 154.
      if (key == "TRY") return 23;
      if (key == "WAT" || key == "H2O") return 154;
      const auto found = table.three_letter.find(key);
      return found == table.three_letter.end() ? kResidueNotFound : found->second;
    }
    default:
      return kResidueNotFound;
  }
}

std::optional<char> ResidueInfo::canonical_one_letter_code() const {
  if (!is_amino_acid()) return std::nullopt;
  const char upper = residue_upper(one_letter_code);
  if (upper < 'A' || upper > 'Z' || upper == 'J') return std::nullopt;
  return upper;
}

// A code of 'm' becomes 'M', then "MET", then the index of that entry. A blank code or J stops at
// the first step.
std::optional<std::uint16_t> ResidueInfo::parent_standard_code() const {
  const std::optional<char> code = canonical_one_letter_code();
  if (!code) return std::nullopt;
  const std::optional<std::string_view> name = residue_name_for_one_letter(*code, ResidueInfoKind::AA);
  if (!name) return std::nullopt;
  const std::uint16_t found = lookup_residue_info(*name);
  if (found == kResidueNotFound) return std::nullopt;
  return found;
}

std::optional<std::string_view> residue_name_for_one_letter(char letter, ResidueInfoKind kind) {
  const char upper = residue_upper(letter);
  switch (kind) {
    case ResidueInfoKind::AA: {
      static constexpr std::string_view names[26] = {
          "ALA", "ASX", "CYS", "ASP", "GLU", "PHE", "GLY", "HIS", "ILE", "",    "LYS", "LEU", "MET",
          "ASN", "PYL", "PRO", "GLN", "ARG", "SER", "THR", "SEC", "VAL", "TRP", "UNK", "TYR", "GLX"};
      // The range test comes first because it guards the array index; 'k' becomes 'K', position
      // 10, "LYS". J has an empty slot and gives nothing.
      if (upper < 'A' || upper > 'Z' || names[upper - 'A'].empty()) return std::nullopt;
      return names[upper - 'A'];
    }
    case ResidueInfoKind::RNA: {
      static constexpr std::string_view rna = "ACGINU";
      const std::size_t at = rna.find(upper);
      if (upper == 0 || at == std::string_view::npos) return std::nullopt;
      return rna.substr(at, 1);
    }
    case ResidueInfoKind::DNA: {
      static constexpr std::string_view dna[] = {"DA", "DC", "DG", "DI", "DN", "DT", "DU"};
      // DNA accepts both T and U, while the RNA letters above have no T.
      for (const std::string_view name : dna) {
        if (name[1] == upper) return name;
      }
      return std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

// Without a comma `find` gives `npos`, and `substr` then returns the whole text.
std::string_view first_alternative_name(std::string_view text) {
  return text.substr(0, text.find(','));
}

const ResidueInfo& residue_info(std::uint16_t index) {
  const ResidueTable& table = residue_table();
  return table.entries[index < kResidueEntryCount ? index : kResidueNotFound];
}

}  // namespace tarvex::bio
