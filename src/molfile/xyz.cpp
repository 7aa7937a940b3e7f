/*
 * Turns XYZ text into molecule blocks and back. Reading goes line by line through one cursor, so
 * the count, the comment and the atom rows must be taken in that order; atoms and points grow side
 * by side, which makes coordinate row a belong to atom a. Writing first settles on a single 2D or
 * 3D conformer, then prints the count, the comment and the rows. Both directions stop at the first
 * error and return it instead of partial output.
 */
#include "molfile/xyz.hpp"

#include <algorithm>
#include <charconv>
#include <vector>

#include "core/coords/coordinate_input.hpp"
#include "core/values/float_text.hpp"
#include "core/values/property_string.hpp"
#include "model/element.hpp"
#include "molfile/mol_write_lines.hpp"

namespace tarvex::molfile {

using errors::XyzReadError;
using errors::XyzWriteError;

namespace {

// The text up to its first NUL byte.
std::string_view before_nul(std::string_view text) {
  const std::size_t nul = text.find('\0');
  return nul == std::string_view::npos ? text : text.substr(0, nul);
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Lines split at "\n", one "\r" before it removed; a final "\n" starts no
// further line.
class Lines {
 public:
  explicit Lines(std::string_view text) : text_(text) {}
  // The end is nullopt and a blank line is an empty view, and read_xyz_block needs the difference:
  // a blank atom row is reported as MissingCoordinates, an absent one as UnexpectedEof.
  std::optional<std::string_view> next() {
    if (position_ >= text_.size()) return std::nullopt;
    const std::size_t feed = text_.find('\n', position_);
    std::string_view line;
    if (feed == std::string_view::npos) {
      line = text_.substr(position_);
      position_ = text_.size();
    } else {
      line = text_.substr(position_, feed - position_);
      position_ = feed + 1;
      if (line.ends_with('\r')) line.remove_suffix(1);
    }
    return line;
  }

 private:
  // Lines handed out are views into this text, so the caller's buffer must outlive them.
  std::string_view text_;
  std::size_t position_ = 0;
};

std::unexpected<XyzReadError> xyz_write_fail(XyzReadError error) { return std::unexpected(std::move(error)); }

}  // namespace

std::expected<double, XyzReadError> parse_xyz_coordinate(std::string_view field,
                                                         std::uint64_t line) {
  // Text after a NUL is ignored for the value, but the error below carries the whole field.
  const std::string_view part = before_nul(field);
  const bool plain = std::ranges::all_of(part, [](char c) {
    return (c >= '0' && c <= '9') || c == '+' || c == ',' || c == '-' || c == '.';
  });
  // A run of digits too long for a double reads as infinity: no position.
  const double value = plain ? core::parse_float_text(part).value : 0.0;
  if (!plain || !core::is_finite_coordinate(value)) {
    return xyz_write_fail(XyzReadError::Coordinate{std::string(field), line,
                                         errors::FloatParseError::Invalid{}});
  }
  return value;
}

std::expected<XyzBlocks, XyzReadError> read_xyz_block(std::string_view text) {
  if (text.empty()) return xyz_write_fail(XyzReadError::EmptyBlock{});
  Lines lines(text);
  const std::string_view first = lines.next().value_or(std::string_view());
  const std::string_view count_text = before_nul(first);
  // Spaces are allowed anywhere, so "12 7" passes this check and the scan below reads 12, the
  // first run of digits after leading spaces.
  if (!std::ranges::all_of(count_text,
                           [](char c) { return (c >= '0' && c <= '9') || c == ' ' || c == '+'; })) {
    return xyz_write_fail(XyzReadError::AtomCount{std::string(first)});
  }
  std::uint32_t count = 0;
  {
    std::size_t i = 0;
    while (i < count_text.size() && count_text[i] == ' ') ++i;
    std::size_t end = i;
    while (end < count_text.size() && count_text[end] >= '0' && count_text[end] <= '9') ++end;
    if (end > i) {
      const auto [ptr, ec] = std::from_chars(count_text.data() + i, count_text.data() + end, count);
      (void)ptr;
      // A number above 4294967295 does not fit and counts as zero, as does a line without leading
      // digits. Any line after the comment that is not blank is then refused as surplus.
      if (ec != std::errc()) count = 0;
    }
  }
  // A text that ends after the count line has an empty comment: "0" alone reads as a molecule
  // without atoms, while "3" alone fails in the loop with UnexpectedEof.
  const std::string_view comment = lines.next().value_or(std::string_view());

  std::vector<model::Atom> atoms;
  std::vector<std::array<double, 3>> points;
  // The count is only a claim until the rows are read, so it reserves at most 4096 entries up
  // front; longer inputs grow the vectors as rows arrive.
  atoms.reserve(std::min<std::uint32_t>(count, 4096));
  points.reserve(std::min<std::uint32_t>(count, 4096));
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t line_number = i + 2;
    auto line = lines.next();
    if (!line) return xyz_write_fail(XyzReadError::UnexpectedEof{});
    const std::string_view row = *line;
    std::size_t at = 0;
    std::array<std::string_view, 3> fields;
    for (auto& field : fields) {
      while (at < row.size() && is_blank(row[at])) ++at;
      const std::size_t start = at;
      while (at < row.size() && !is_blank(row[at])) ++at;
      // Each of the first three fields must have a blank after it, since z is still to come. In "C
      // 1 2" the scan for y reaches the end of the row and fails here; "C 1 2 " gets past this and
      // fails at the check after the loop.
      if (at >= row.size()) return xyz_write_fail(XyzReadError::MissingCoordinates{line_number});
      field = row.substr(start, at - start);
    }
    while (at < row.size() && is_blank(row[at])) ++at;
    if (at >= row.size()) return xyz_write_fail(XyzReadError::MissingCoordinates{line_number});
    // z is the whole rest of the row, not just the next word. For "C 0 0 1.5 extra" it is "1.5
    // extra", whose inner space parse_xyz_coordinate refuses, so surplus columns are an error.
    std::string_view z_field = row.substr(at);
    while (!z_field.empty() && is_blank(z_field.back())) z_field.remove_suffix(1);
    std::array<double, 3> point{};
    const std::array<std::string_view, 3> coordinate_fields = {fields[1], fields[2], z_field};
    for (std::size_t k = 0; k < 3; ++k) {
      auto value = parse_xyz_coordinate(coordinate_fields[k], line_number);
      if (!value) return std::unexpected(std::move(value.error()));
      point[k] = *value;
    }
    std::string symbol(fields[0]);
    // Only the second letter of a two-letter symbol is lowered: "CL" is looked up as "Cl", while
    // "cl" is looked up unchanged.
    if (symbol.size() == 2 && symbol[1] >= 'A' && symbol[1] <= 'Z') {
      symbol[1] = static_cast<char>(symbol[1] - 'A' + 'a');
    }
    std::optional<std::uint8_t> number;
    // The writer prints "*" for an atomic number that has no element; here it reads back as 0.
    if (symbol == "*") {
      number = 0;
    } else {
      number = model::Element::from_symbol(symbol);
    }
    if (!number) return xyz_write_fail(XyzReadError::AtomSymbol{"Element '" + symbol + "' not found"});
    model::Atom atom;
    atom.id = model::AtomId(i);
    atom.atomic_number = *number;
    atoms.push_back(std::move(atom));
    points.push_back(point);
  }
  // Blank lines after the last atom are accepted; anything else means that the count was too
  // small.
  while (auto line = lines.next()) {
    if (line->find_first_not_of(" \t") != std::string_view::npos) {
      return xyz_write_fail(XyzReadError::AtomSymbol{"More lines than expected"});
    }
  }
  auto topology = model::topology_from_rows(std::move(atoms), {}, {}, {});
  if (!topology) return xyz_write_fail(XyzReadError::Topology{std::move(topology.error())});
  XyzBlocks blocks;
  blocks.topology = std::move(*topology);
  // Without atoms there is no conformer, so passing these blocks to write_xyz_block gives an empty
  // string, not a "0" line.
  if (count != 0) {
    model::Conformer3D conformer;
    conformer.id = 0;
    conformer.coordinates = std::move(points);
    conformer.is_3d = true;
    blocks.coordinates.conformers_3d.push_back(std::move(conformer));
    blocks.coordinates.source_coordinate_dim = model::CoordinateDimension::ThreeD;
    if (!comment.empty()) {
      auto set = blocks.properties.props.insert(model::PropertyText("_FileComments"),
                                                model::PropertyValue::string(comment));
      if (!set) return xyz_write_fail(XyzReadError::MoleculeProperty{std::move(set.error())});
    }
  }
  return blocks;
}

std::expected<std::string, XyzWriteError> write_xyz_block(
    std::span<const model::Atom> atoms, const model::CoordinateBlock& coordinates,
    const model::MoleculeProperties& properties, const XyzWriteParams& params) {
  const auto& layouts = coordinates.conformers_2d;
  const auto& conformers = coordinates.conformers_3d;
  // Comes before the checks of the parameters: with no conformers at all, even an unknown
  // conformer id or too large a precision gives an empty string.
  if (layouts.empty() && conformers.empty()) return std::string();
  if (params.precision > 65530) {
    return std::unexpected(XyzWriteError(XyzWriteError::Precision{params.precision}));
  }
  const model::Conformer2D* layout = nullptr;
  const model::Conformer3D* conformer = nullptr;
  // Reads conformer_id without testing it. That holds because each branch below has at least one
  // candidate and takes the first when no id is given, so a search can only come up empty for a
  // requested id.
  const auto not_found = [&]() {
    return std::unexpected(XyzWriteError(XyzWriteError::ConformerNotFound{*params.conformer_id}));
  };
  if (coordinates.source_conformer_order) {
    const auto& order = *coordinates.source_conformer_order;
    const auto two_d = static_cast<std::uint64_t>(
        std::ranges::count(order, model::kConformerOrder2D));
    // Every entry that is not the 2D marker counts as 3D, matching the else branch of the walk
    // below.
    const std::uint64_t three_d = order.size() - two_d;
    // The walk indexes both lists without bounds checks and relies on this match. An order of 2D,
    // 3D, 2D needs exactly two layouts and one 3D conformer.
    if (two_d != layouts.size() || three_d != conformers.size()) {
      return std::unexpected(XyzWriteError(XyzWriteError::Coordinates{
          model::CoordinateBlockError::SourceConformerOrder{two_d, three_d, layouts.size(),
                                                            conformers.size()}}));
    }
    std::size_t k2 = 0;
    std::size_t k3 = 0;
    // The order holds only kinds, so each kind has its own cursor: in 2D, 3D, 2D the third entry
    // is layouts[1]. If a layout and a 3D conformer share an id, the one earlier in the order is
    // written.
    for (const std::uint8_t entry : order) {
      if (entry == model::kConformerOrder2D) {
        const auto& candidate = layouts[k2++];
        if (!params.conformer_id || candidate.id == *params.conformer_id) {
          layout = &candidate;
          break;
        }
      } else {
        const auto& candidate = conformers[k3++];
        if (!params.conformer_id || candidate.id == *params.conformer_id) {
          conformer = &candidate;
          break;
        }
      }
    }
    if (layout == nullptr && conformer == nullptr) return not_found();
  } else if (!layouts.empty() && !conformers.empty()) {
    // Refused even when an id is given, because nothing says which list comes first.
    return std::unexpected(XyzWriteError(
        XyzWriteError::Coordinates{model::CoordinateBlockError::MissingSourceConformerOrder{}}));
  } else if (!layouts.empty()) {
    for (const auto& candidate : layouts) {
      if (!params.conformer_id || candidate.id == *params.conformer_id) {
        layout = &candidate;
        break;
      }
    }
    if (layout == nullptr) return not_found();
  } else {
    for (const auto& candidate : conformers) {
      if (!params.conformer_id || candidate.id == *params.conformer_id) {
        conformer = &candidate;
        break;
      }
    }
    if (conformer == nullptr) return not_found();
  }

  std::string out;
  // Per atom: three for the symbol, three times a space and a field, and the line feed. At
  // precision 6 that is 3 + 3 * 12 + 1 = 40 bytes.
  out.reserve(32 + atoms.size() * (3 + 3 * (params.precision + 6) + 1));
  write_detail::append_int(out, atoms.size(), 0);
  out.push_back('\n');
  std::string comment;
  // A "_Name" that is present wins even when it is empty. "_FileComments" is not consulted, so a
  // comment that was read does not return to the output by itself.
  if (const model::PropertyValue* name = properties.props.get("_Name")) {
    comment = write_detail::property_text(*name);
  } else if (properties.name) {
    comment = std::string(properties.name->view());
  }
  // The comment reads back as the line holds it: a line feed would make the
  // rest of it an atom line, and the reader drops a carriage return at the
  // line's end.
  if (const auto fault = write_detail::line_text_fault(comment)) {
    return std::unexpected(
        XyzWriteError(XyzWriteError::UnwritableText{"comment line", std::string(*fault)}));
  }
  out.append(comment);
  out.push_back('\n');
  const int decimals = static_cast<int>(params.precision);
  // Leaves room for a sign, three digits and the point before the decimals: at precision 6 the
  // width is 11, which "-123.456789" fills exactly.
  const std::size_t width = params.precision + 5;
  for (std::size_t a = 0; a < atoms.size(); ++a) {
    const auto element = model::Element::from_atomic_number(atoms[a].atomic_number);
    write_detail::append_padded(out, element ? element->symbol() : "*", 3);
    if (element && element->symbol().size() > 3) out.append(element->symbol().substr(3));
    // An atom beyond the end of the conformer's rows is written at the origin, so the number of
    // rows still equals the count line. Layouts get z = 0.
    std::array<double, 3> point{0, 0, 0};
    if (layout != nullptr && a < layout->coordinates.size()) {
      point = {layout->coordinates[a][0], layout->coordinates[a][1], 0.0};
    } else if (conformer != nullptr && a < conformer->coordinates.size()) {
      point = conformer->coordinates[a];
    }
    for (const double v : point) {
      out.push_back(' ');
      write_detail::append_exact_fixed(out, v, decimals, width);
    }
    out.push_back('\n');
  }
  return out;
}

}  // namespace tarvex::molfile
