/*
 * Reads the biological assemblies of an mmCIF block by joining four tables: assemblies, their
 * properties, their generators and the list of operators. The operators are loaded first into an
 * `OperatorIndex`, and property and generator rows are grouped by assembly id. Each assembly row
 * then picks up its own rows, and every operator expression is parsed into names and ranges that
 * the index expands into copies of operators. One count of copies runs through the whole read and
 * bounds the size of the result. An error in any table, number or expression fails the read as a
 * whole, with no partial list.
 */
#include "bio/mmcif_read/assemblies.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "bio/mmcif_read/mmcif_reader.hpp"

namespace tarvex::bio {
namespace {

using errors::MmcifAssemblyError;
using errors::OperationExprError;

// Counts operator copies over a whole `read_assemblies` call, not per assembly. Expressions can
// name the same operators again and again, so the result may grow far beyond the size of the
// tables.
constexpr std::size_t kMaxOperatorCopies = 1'000'000;

bool assembly_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Digits after leading blanks from `pos`; nothing on 32-bit overflow.
std::optional<std::int32_t> assembly_number_at(std::string_view text, std::size_t pos) {
  while (pos < text.size() && assembly_blank(text[pos])) ++pos;
  // Held in 64 bits so that the limit can be tested after each digit: the largest value kept,
  // times ten plus nine, still fits.
  std::int64_t value = 0;
  for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
    value = value * 10 + (text[pos] - '0');
    if (value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  }
  return static_cast<std::int32_t>(value);
}

// The number a name spells in plain decimal (no sign, no leading zero).
std::optional<std::int32_t> assembly_plain_number(std::string_view name) {
  // A name such as "01" is left out, so each number belongs to one spelling and a range over 1
  // does not pick up "01" too. Such names can still be reached by name.
  if (name.empty() || (name.size() > 1 && name[0] == '0')) return std::nullopt;
  for (const char c : name) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  return assembly_number_at(name, 0);
}

std::string_view assembly_text(const CifTable& table, std::size_t row, std::size_t position) {
  return cif_cell_text(table, row, position).value_or(std::string_view{});
}

// The operators in row order, found by name (the first of a name) and by
// the number a plain decimal name spells.
class OperatorIndex {
 public:
  // The keys of `by_name_` are views of the names inside `operators_`, so the vector is moved into
  // place before indexing and must not change afterwards.
  explicit OperatorIndex(std::vector<BioAssemblyOperator> operators) : operators_(std::move(operators)) {
    for (std::size_t i = 0; i < operators_.size(); ++i) {
      const std::string_view name = operators_[i].name ? std::string_view(*operators_[i].name) : std::string_view{};
      // A repeated name is dropped before its number is recorded, so names and ranges both lead to
      // the first row of that name.
      if (!by_name_.emplace(name, i).second) continue;
      if (const auto number = assembly_plain_number(name)) by_number_.emplace_back(*number, i);
    }
    // `append` searches this list with `lower_bound`, which needs it sorted by number.
    std::sort(by_number_.begin(), by_number_.end());
  }

  // Appends the copies `items` name; false past the copy limit.
  bool append(const std::vector<OperationItem>& items, std::vector<BioAssemblyOperator>& out, std::size_t& copies) const {
    for (const OperationItem& item : items) {
      if (!item.range) {
        const auto found = by_name_.find(item.name);
        // A name without an operator is passed over without an error.
        if (found == by_name_.end()) continue;
        if (++copies > kMaxOperatorCopies) return false;
        out.push_back(operators_[found->second]);
        continue;
      }
      // Walks the operators that exist rather than counting from first to last, so a very wide
      // range costs no more than the list. With operators 1, 2 and 5, the range 2-9 adds 2 and 5,
      // in order of number rather than of row; a range whose end is below its start adds nothing.
      auto it = std::lower_bound(by_number_.begin(), by_number_.end(), std::pair{item.first, std::size_t{0}});
      for (; it != by_number_.end() && it->first <= item.last; ++it) {
        if (++copies > kMaxOperatorCopies) return false;
        out.push_back(operators_[it->second]);
      }
    }
    return true;
  }

 private:
  std::vector<BioAssemblyOperator> operators_;
  std::unordered_map<std::string_view, std::size_t> by_name_;
  std::vector<std::pair<std::int32_t, std::size_t>> by_number_;
};

// The details text's flags and kind, or nothing for a text that names no
// assembly kind.
std::optional<BioAssembly> assembly_of_details(std::string_view details) {
  BioAssembly assembly;
  // Missing details still make an assembly, with no flag set, whereas an unknown text further down
  // makes none.
  if (details.empty()) return assembly;
  if (details == "author_defined_assembly") {
    assembly.author_determined = true;
  } else if (details == "software_defined_assembly") {
    assembly.software_determined = true;
  } else if (details == "author_and_software_defined_assembly") {
    assembly.author_determined = true;
    assembly.software_determined = true;
  } else if (details == "complete icosahedral assembly") {
    assembly.special_kind = BioAssemblySpecialKind::CompleteIcosahedral;
  } else if (details == "representative helical assembly") {
    assembly.special_kind = BioAssemblySpecialKind::RepresentativeHelical;
  } else if (details == "complete point assembly") {
    assembly.special_kind = BioAssemblySpecialKind::CompletePoint;
  } else {
    return std::nullopt;
  }
  return assembly;
}

}  // namespace

// Splits at commas, up to the first closing bracket if the text opens with one. "(1-3,5)" has its
// bracket at 6: the first item ends at the comma at 4 and its dash at 2 makes it the range 1 to 3;
// the second starts at 5, ends at the bracket and is the name "5". Empty text gives one item with
// an empty name.
std::expected<std::vector<OperationItem>, OperationExprError> parse_operation_expr(std::string_view text) {
  std::vector<OperationItem> items;
  std::size_t closing = std::string_view::npos;
  std::size_t pos = 0;
  if (text.starts_with('(')) {
    closing = text.find(')');
    pos = 1;
  }
  while (true) {
    const std::size_t comma = text.find(',', pos);
    // A comma or bracket that was not found is `npos`, the largest value, so the minimum falls
    // back to the end of the text.
    const std::size_t end = std::min({comma, closing, text.size()});
    const std::size_t dash = text.find('-', pos);
    // The dash must lie before `end`, since the search runs on into later items: in "1,2-3" the
    // first item sees the dash of the second.
    if (dash != std::string_view::npos && dash < end) {
      const auto first = assembly_number_at(text, pos);
      const auto last = assembly_number_at(text, dash + 1);
      if (!first || !last) return std::unexpected(OperationExprError(OperationExprError::SourceUndefinedIntegerOverflow{}));
      // Refusing the largest i32 keeps `last + 1` representable for every range that is stored.
      if (*last == std::numeric_limits<std::int32_t>::max()) {
        return std::unexpected(OperationExprError(OperationExprError::SourceUndefinedRangeIncrement{}));
      }
      items.push_back(OperationItem{{}, true, *first, *last});
    } else {
      items.push_back(OperationItem{std::string(text.substr(pos, end - pos)), false, 0, 0});
    }
    if (end == closing || end == text.size() || end != comma) break;
    pos = end + 1;
  }
  return items;
}

std::expected<std::vector<BioAssembly>, MmcifAssemblyError> read_assemblies(const CifBlock& block) {
  const auto cif_failure = [](errors::CifReadError error) {
    return std::unexpected(MmcifAssemblyError(MmcifAssemblyError::Cif{std::move(error)}));
  };
  auto properties = find_cif_table(block, "_pdbx_struct_assembly_prop.", {"biol_id", "type", "value"});
  if (!properties) return cif_failure(std::move(properties.error()));
  auto generators = find_cif_table(block, "_pdbx_struct_assembly_gen.", {"assembly_id", "oper_expression", "asym_id_list"});
  if (!generators) return cif_failure(std::move(generators.error()));
  // The transform tags come first in the request, which fixes the positions of the two added after
  // them. The reads of columns 12 and 13 below hold only while there are twelve transform tags.
  std::vector<std::string> operator_tags = transform_tag_names("matrix", "vector");
  operator_tags.push_back("id");
  operator_tags.push_back("type");
  auto operator_table =
      find_cif_table(block, "_pdbx_struct_oper_list.", std::vector<std::string_view>(operator_tags.begin(), operator_tags.end()));
  if (!operator_table) return cif_failure(std::move(operator_table.error()));
  auto assembly_table = find_cif_table(block, "_pdbx_struct_assembly.",
                                       {"id", "details", "method_details", "oligomeric_details", "oligomeric_count"});
  if (!assembly_table) return cif_failure(std::move(assembly_table.error()));

  std::vector<BioAssemblyOperator> operators;
  for (std::size_t row = 0; row < operator_table->row_count(); ++row) {
    BioAssemblyOperator op;
    op.name = std::string(assembly_text(*operator_table, row, 12));
    op.operator_type = std::string(assembly_text(*operator_table, row, 13));
    op.transform = read_transform_row(*operator_table, row);
    operators.push_back(std::move(op));
  }
  const OperatorIndex index(std::move(operators));
  // The property and generator rows of each assembly id, in row order.
  std::unordered_map<std::string_view, std::vector<std::size_t>> property_rows, generator_rows;
  // Grouping once spares a pass over both tables for each assembly. The keys are views, so the
  // text behind them must outlive the maps.
  for (std::size_t p = 0; p < properties->row_count(); ++p) property_rows[assembly_text(*properties, p, 0)].push_back(p);
  for (std::size_t g = 0; g < generators->row_count(); ++g) generator_rows[assembly_text(*generators, g, 0)].push_back(g);
  // Gives `rows_of` something to refer to when an id has no rows, as it returns a reference in
  // both cases.
  const std::vector<std::size_t> none;
  const auto rows_of = [&](const auto& rows, std::string_view name) -> const std::vector<std::size_t>& {
    const auto found = rows.find(name);
    return found == rows.end() ? none : found->second;
  };
  std::size_t copies = 0;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<BioAssembly> assemblies;
  for (std::size_t row = 0; row < assembly_table->row_count(); ++row) {
    auto made = assembly_of_details(assembly_text(*assembly_table, row, 1));
    // A row whose details name no known kind is skipped, so the result can be shorter than the
    // table.
    if (!made) continue;
    BioAssembly assembly = std::move(*made);
    assembly.name = std::string(assembly_text(*assembly_table, row, 0));
    if (assembly.software_determined) assembly.software_name = std::string(assembly_text(*assembly_table, row, 2));
    assembly.oligomeric_details = std::string(assembly_text(*assembly_table, row, 3));
    const std::string_view count = cif_cell_value(*assembly_table, row, 4).value_or(std::string_view{});
    // A null marker leaves the count at its default, while a count that cannot be read as an
    // integer fails the whole read.
    if (!is_cif_null_marker(count)) {
      auto read = cif_value_as_int(count);
      if (!read) return cif_failure(std::move(read.error()));
      assembly.oligomeric_count = *read;
    }
    // NaN stands for a quantity the file does not state, which 0 could not be told apart from.
    assembly.buried_surface_area = nan;
    assembly.surface_area = nan;
    assembly.solvent_free_energy_change = nan;
    // When a type is repeated for one assembly the last row wins; other types are ignored.
    for (const std::size_t p : rows_of(property_rows, assembly.name)) {
      const double value = cif_value_as_number(cif_cell_value(*properties, p, 2).value_or("?"), nan);
      const std::string_view type = assembly_text(*properties, p, 1);
      if (type == "ABSA (A^2)") assembly.buried_surface_area = value;
      if (type == "SSA (A^2)") assembly.surface_area = value;
      if (type == "MORE") assembly.solvent_free_energy_change = value;
    }
    for (const std::size_t g : rows_of(generator_rows, assembly.name)) {
      BioAssemblyGenerator generator;
      const std::string_view list = assembly_text(*generators, g, 2);
      // Keeps empty parts and blanks as they are: "A,B" gives two names, and an empty list gives
      // one empty name.
      for (std::size_t start = 0;;) {
        const std::size_t comma = list.find(',', start);
        generator.subchains.emplace_back(list.substr(start, comma == std::string_view::npos ? comma : comma - start));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
      }
      auto items = parse_operation_expr(assembly_text(*generators, g, 1));
      if (!items) return std::unexpected(MmcifAssemblyError(MmcifAssemblyError::OperationExpr{std::move(items.error())}));
      // `copies` carries over from earlier generators and assemblies, so the limit can be reached
      // by many small expressions together.
      if (!index.append(*items, generator.operators, copies)) {
        return std::unexpected(MmcifAssemblyError(
            MmcifAssemblyError::OperationExpr{OperationExprError(OperationExprError::TooManyOperatorCopies{})}));
      }
      assembly.generators.push_back(std::move(generator));
    }
    assemblies.push_back(std::move(assembly));
  }
  return assemblies;
}

}  // namespace tarvex::bio
