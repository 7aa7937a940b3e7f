#include "forcefield/uff/uff_params.hpp"

#include <array>
#include <charconv>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "errors/error_type_impl.hpp"

namespace tarvex::embedded {
extern const std::string_view uff_params_tsv;
}  // namespace tarvex::embedded

namespace tarvex::forcefield {

TARVEX_DEFINE_ERROR_TYPE(UffParameterTableError);

namespace {

constexpr std::array<std::string_view, 11> kUffColumns = {
    "r1", "theta0", "x1", "D1", "zeta", "Z1", "V1", "U1", "GMP_Xi", "GMP_Hardness", "GMP_Radius"};

bool parse_uff_float(std::string_view token, double& out) {
  const char* end = token.data() + token.size();
  const auto [ptr, ec] = std::from_chars(token.data(), end, out, std::chars_format::general);
  return ec == std::errc() && ptr == end;
}

}  // namespace

std::expected<UffParameterTable, UffParameterTableError> parse_uff_parameter_text(
    std::string_view text) {
  UffParameterTable table;
  std::vector<std::string_view> tokens;
  std::uint64_t line_number = 0;
  for (std::size_t at = 0;;) {
    const std::size_t lf = text.find('\n', at);
    if (lf == std::string_view::npos) break;
    std::string_view line = text.substr(at, lf - at);
    at = lf + 1;
    ++line_number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) return std::unexpected(UffParameterTableError::EmptyLine{line_number});
    if (line.front() == '#') continue;
    tokens.clear();
    for (std::size_t from = 0; from <= line.size();) {
      const std::size_t tab = std::min(line.find('\t', from), line.size());
      if (tab > from) tokens.push_back(line.substr(from, tab - from));
      from = tab + 1;
    }
    if (tokens.empty()) return std::unexpected(UffParameterTableError::MalformedLine{line_number, 0});
    std::array<double, 11> values{};
    for (std::size_t c = 0; c < values.size(); ++c) {
      if (c + 1 >= tokens.size()) {
        return std::unexpected(UffParameterTableError::MalformedLine{line_number, c + 1});
      }
      if (!parse_uff_float(tokens[c + 1], values[c])) {
        return std::unexpected(UffParameterTableError::ParseFloat{line_number, kUffColumns[c],
                                                                  std::string(tokens[c + 1])});
      }
    }
    table.rows.insert_or_assign(
        std::string(tokens[0]),
        UffAtomParams{values[0], values[1] * 3.141592653589793 / 180.0, values[2], values[3],
                      values[4], values[5], values[6], values[7], values[8], values[9], values[10]});
  }
  return table;
}

std::expected<std::shared_ptr<const UffParameterTable>, UffParameterTableError> uff_parameter_table() {
  static std::shared_mutex lock;
  static std::shared_ptr<const UffParameterTable> table;
  {
    const std::shared_lock read(lock);
    if (table) return table;
  }
  const std::unique_lock write(lock);
  if (table) return table;
  auto parsed = parse_uff_parameter_text(embedded::uff_params_tsv);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  table = std::make_shared<const UffParameterTable>(std::move(*parsed));
  return table;
}

}  // namespace tarvex::forcefield
