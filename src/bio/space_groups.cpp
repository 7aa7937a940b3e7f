/*
 * Parses the embedded tab-separated table once, on first use, and answers lookups from that shared
 * copy. A lookup by name normalises the text, scans the rows in table order and then falls back to
 * the alternative names; a lookup by number compares CCP4 numbers. Results are pointers into the
 * table, so callers do not own them, and row order decides between several matches. The crystal
 * functions build on the same lookup and turn the operations found into fractional transforms.
 */
#include "bio/space_groups.hpp"

#include <charconv>

namespace tarvex::embedded {
extern const std::string_view space_groups_tsv;
}  // namespace tarvex::embedded

namespace tarvex::bio {
namespace {

struct AlternativeName {
  std::string name;
  char extension = 0;
  // Index into SpaceGroupTable::rows of the setting this name stands for.
  std::size_t row = 0;
};

struct SpaceGroupTable {
  std::vector<SpaceGroup> rows;
  std::vector<std::string> basis_ops;
  std::vector<AlternativeName> alternatives;
};

// Empty fields are kept, so a blank qualifier or extension does not shift the later columns. The
// result has at least one field, which lets the parser read f[0] unchecked.
std::vector<std::string_view> split_tabs(std::string_view line) {
  std::vector<std::string_view> out;
  while (true) {
    const std::size_t tab = line.find('\t');
    out.push_back(line.substr(0, tab));
    if (tab == std::string_view::npos) return out;
    line = line.substr(tab + 1);
  }
}

// Text that does not start with a number gives 0, because from_chars then leaves the value
// untouched; this is how empty columns are read.
std::int32_t table_int(std::string_view text) {
  std::int32_t value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// "-x+y,z+1/2,..." in 1/24 units.
SpaceGroupOp parse_operation(std::string_view text) {
  // For "-x+y,z+1/2,..." the first part sets rot[0] to -24 and rot[1] to 24; the second sets
  // rot[5] to 24 and tran[1] to 12.
  SpaceGroupOp op;
  for (int row = 0; row < 3; ++row) {
    const std::size_t comma = text.find(',');
    std::string_view part = text.substr(0, comma);
    text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
    int sign = 1;
    std::size_t i = 0;
    while (i < part.size()) {
      const char c = part[i];
      if (c == '+' || c == '-') {
        sign = c == '-' ? -1 : 1;
        ++i;
        continue;
      }
      if (c == 'x' || c == 'y' || c == 'z') {
        op.rot[row * 3 + (c - 'x')] += 24 * sign;
        ++i;
        sign = 1;
        continue;
      }
      // A number runs to the next sign or axis letter. What stops it decides its meaning: before a
      // letter it is a coefficient ("2x" adds 48), otherwise a translation.
      std::size_t end = i;
      while (end < part.size() && part[end] != '+' && part[end] != '-' && part[end] != 'x' &&
             part[end] != 'y' && part[end] != 'z') {
        ++end;
      }
      const std::string_view number = part.substr(i, end - i);
      const std::size_t slash = number.find('/');
      if (end < part.size() && (part[end] == 'x' || part[end] == 'y' || part[end] == 'z')) {
        op.rot[row * 3 + (part[end] - 'x')] += 24 * sign * table_int(number);
        i = end + 1;
      } else {
        const std::int32_t numerator = table_int(number.substr(0, slash));
        const std::int32_t denominator =
            slash == std::string_view::npos ? 1 : table_int(number.substr(slash + 1));
        // Multiplying by 24 before dividing keeps thirds exact: 1/3 gives 8. As % keeps the sign
        // in C++, 24 is added and reduced again, so -1/4 goes from -6 to 18.
        op.tran[row] = ((sign * 24 * numerator / denominator) % 24 + 24) % 24;
        i = end;
      }
      // A sign holds for one term only.
      sign = 1;
    }
  }
  return op;
}

SpaceGroupTable parse_space_groups() {
  SpaceGroupTable table;
  std::string_view text = embedded::space_groups_tsv;
  std::vector<std::vector<std::string_view>> alternatives;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (line.empty() || line.front() == '#') continue;
    const std::vector<std::string_view> f = split_tabs(line);
    if (f[0] == "basis" && f.size() >= 3) {
      table.basis_ops.emplace_back(f[2]);
      continue;
    }
    if (f[0] == "alt" && f.size() >= 4) {
      alternatives.push_back(f);
      continue;
    }
    // Covers short "basis" and "alt" lines too, and guarantees that f[7] exists below.
    if (f.size() < 8) continue;
    SpaceGroup group;
    group.hm = std::string(f[0]);
    group.qualifier = std::string(f[1]);
    group.extension = f[2].empty() ? 0 : f[2][0];
    group.hall = std::string(f[3]);
    group.number = table_int(f[4]);
    group.ccp4 = table_int(f[5]);
    group.basis_index = static_cast<std::uint32_t>(table_int(f[6]));
    std::string_view ops = f[7];
    while (!ops.empty()) {
      const std::size_t semi = ops.find(';');
      group.operations.push_back(parse_operation(ops.substr(0, semi)));
      ops = semi == std::string_view::npos ? std::string_view{} : ops.substr(semi + 1);
    }
    table.rows.push_back(std::move(group));
  }
  // Resolved after all rows are read, so an "alt" line may come before its setting. Symbol and
  // extension must both agree, the first such row wins, and a name without a row is dropped.
  for (const auto& f : alternatives) {
    const char extension = f[2].empty() ? 0 : f[2][0];
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
      if (table.rows[r].hm == f[3] && table.rows[r].extension == extension) {
        table.alternatives.push_back({std::string(f[1]), extension, r});
        break;
      }
    }
  }
  return table;
}

// A function-local static is initialised once even when threads race to the first call. The table
// is const afterwards, so pointers to its rows stay valid.
const SpaceGroupTable& group_table() {
  static const SpaceGroupTable table = parse_space_groups();
  return table;
}

bool name_blank(char c) { return c == ' ' || c == '\t' || c == '_'; }

std::size_t skip_name_blanks(std::string_view s, std::size_t i) {
  while (i < s.size() && name_blank(s[i])) ++i;
  return i;
}

// Walks a table symbol (from its third character) against the rest of a
// name, skipping blanks after every step.
bool symbol_matches(std::string_view symbol, char extension, std::string_view rest,
                    bool cubic_minus) {
  // Index 2 skips the lattice letter and the space after it; the caller has already compared the
  // letter.
  std::size_t i = 2, j = 0;
  while (i < symbol.size() && j < rest.size()) {
    if (symbol[i] == rest[j]) {
      ++i;
      ++j;
    } else if (cubic_minus && i == 4 && symbol[4] == '-' && i + 1 < symbol.size() &&
               symbol[5] == '3' && rest[j] == '3') {
      // Lets a cubic name omit its minus: "fm3m" matches "F m -3 m" by stepping over both '-' and
      // '3' in the symbol for the one '3' in the name.
      i += 2;
      ++j;
    } else {
      break;
    }
    i = skip_name_blanks(symbol, i);
    j = skip_name_blanks(rest, j);
  }
  // The symbol must be used up. The name may go on only with a colon and the row's extension;
  // without a colon it matches whatever the extension is.
  if (i < symbol.size()) return false;
  if (j == rest.size()) return true;
  if (rest[j] != ':') return false;
  const std::size_t k = skip_name_blanks(rest, j + 1);
  return k < rest.size() && rest[k] == extension;
}

// The part of a symbol from `start` up to the next space.
std::string_view symbol_part(std::string_view symbol, std::size_t start) {
  if (start >= symbol.size()) return {};
  // Without a further space the length comes out huge, and substr clamps it to the end of the
  // symbol.
  return symbol.substr(start, symbol.find(' ', start) - start);
}

}  // namespace

std::span<const SpaceGroup> space_group_table() { return group_table().rows; }

std::span<const std::string> space_group_basis_ops() { return group_table().basis_ops; }

const SpaceGroup* find_space_group_by_name(std::string_view name, double alpha, double gamma) {
  const SpaceGroupTable& table = group_table();
  if (const std::size_t nul = name.find('\0'); nul != std::string_view::npos) {
    name = name.substr(0, nul);
  }
  std::size_t start = skip_name_blanks(name, 0);
  if (start == name.size()) return nullptr;
  if (name[start] >= '0' && name[start] <= '9') {
    std::int64_t number = 0;
    for (std::size_t i = start; i < name.size(); ++i) {
      if (name[i] < '0' || name[i] > '9') return nullptr;
      // Saturating keeps a long run of digits from overflowing.
      number = std::min<std::int64_t>(number * 10 + (name[i] - '0'), INT32_MAX);
    }
    // Handled before the scan because ccp4 is 0 for settings without a number, and 0 would match
    // one of those.
    if (number == 0) return table.rows.empty() ? nullptr : &table.rows[0];
    for (const SpaceGroup& group : table.rows) {
      if (group.ccp4 == number) return &group;
    }
    return nullptr;
  }
  char letter = static_cast<char>(name[start] & ~0x20);
  if (letter == 0) return nullptr;
  if (letter == 'H') letter = 'R';
  std::string rest;
  bool after_colon = false;
  // Letters become lower case to match the table symbols, but upper case after a colon to match
  // the extension.
  for (std::size_t i = skip_name_blanks(name, start + 1); i < name.size(); ++i) {
    char c = name[i];
    if (c == ':') after_colon = true;
    const bool is_letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (is_letter) c = after_colon ? static_cast<char>(c & ~0x20) : static_cast<char>(c | 0x20);
    rest.push_back(c);
  }
  // A trailing setting letter is rewritten to the colon form: "R 3 h" has the rest "3 h", which
  // becomes "3 :H".
  if (!rest.empty() && (rest.back() == 'r' || rest.back() == 'h')) {
    const char upper = static_cast<char>(rest.back() & ~0x20);
    rest.back() = ':';
    rest.push_back(upper);
  }
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    const std::string_view symbol = table.rows[r].hm;
    if (symbol.empty() || symbol[0] != letter) continue;
    if (symbol.size() > 2 && !rest.empty() && symbol[2] == rest[0]) {
      if (symbol_matches(symbol, table.rows[r].extension, rest, true)) {
        // With alpha 90 the limit is 101.25, so gamma 120 keeps the hexagonal row while equal
        // angles pick the next one. This relies on the table placing the rhombohedral row directly
        // after its H row.
        if (table.rows[r].extension == 'H' && alpha != 0.0 && gamma < 1.125 * alpha &&
            r + 1 < table.rows.size()) {
          return &table.rows[r + 1];
        }
        return &table.rows[r];
      }
      continue;
    }
    // Monoclinic short names: P21 is "P 1 21 1"; B2 is "B 1 1 2".
    const std::string_view second = symbol_part(symbol, 2);
    // In "P 1 21 1" the parts start at 2, 4 and 7, and 7 + 1 equals the symbol's length, so it has
    // exactly three parts. "P21" leaves the rest "21", which equals the third.
    const std::size_t third_start = 2 + second.size() + 1;
    const std::string_view third = symbol_part(symbol, third_start);
    const std::size_t fourth_start = third_start + third.size() + 1;
    const std::string_view fourth = symbol_part(symbol, fourth_start);
    if (fourth.empty() || fourth_start + fourth.size() != symbol.size()) continue;
    if (second == "1" && third != "1" && rest == third) return &table.rows[r];
    if (second == "1" && third == "1" && letter == 'B' && rest == symbol.substr(6)) {
      return &table.rows[r];
    }
  }
  // Tried last, so a symbol of the table itself takes precedence. Here a minus must be written
  // out.
  for (const AlternativeName& alternative : table.alternatives) {
    const std::string_view symbol = alternative.name;
    if (symbol.empty() || symbol[0] != letter) continue;
    if (symbol.size() > 2 && !rest.empty() && symbol[2] == rest[0] &&
        symbol_matches(symbol, alternative.extension, rest, false)) {
      return &table.rows[alternative.row];
    }
  }
  return nullptr;
}

const SpaceGroup* find_space_group(const BioCrystalInfo& crystal) {
  if (!crystal.is_crystal() || !crystal.space_group_hm) return nullptr;
  return find_space_group_by_name(*crystal.space_group_hm, crystal.cell.alpha, crystal.cell.gamma);
}

// Dividing by 24.0 undoes the integer scaling of both parts: 12 becomes a shift of 0.5.
std::vector<BioTransform> space_group_transforms(const SpaceGroup& group) {
  std::vector<BioTransform> out;
  out.reserve(group.operations.size());
  for (const SpaceGroupOp& op : group.operations) {
    BioTransform t;
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) t.matrix[i][j] = op.rot[i * 3 + j] / 24.0;
      t.translation[i] = op.tran[i] / 24.0;
    }
    out.push_back(t);
  }
  return out;
}

// An unknown group is not an error: the three-argument overload is then called with no operations.
void setup_symmetry_images(BioCrystalInfo& crystal, std::span<const BioNcsOperator> ncs_operators) {
  const SpaceGroup* group = find_space_group(crystal);
  const std::vector<BioTransform> operations =
      group ? space_group_transforms(*group) : std::vector<BioTransform>{};
  setup_symmetry_images(crystal, operations, ncs_operators);
}

}  // namespace tarvex::bio
