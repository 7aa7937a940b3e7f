#include "draw/renderer_svg.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace tarvex::draw {
namespace {

using namespace std::string_view_literals;

constexpr std::string_view kHeaderEnd = "<!-- END OF HEADER -->\n"sv;

// True when no byte of the text lies outside ASCII; read eight at a time.
bool is_ascii(std::string_view text) {
  std::uint64_t high = 0;
  std::size_t at = 0;
  for (; at + 8 <= text.size(); at += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + at, 8);
    high |= word;
  }
  for (; at < text.size(); ++at) high |= static_cast<unsigned char>(text[at]);
  return (high & 0x8080808080808080ULL) == 0;
}

// Joining costs a check of every path against the paths and groups before
// it; drawings with more paths than this are only trimmed.
constexpr std::size_t kJoinedPathsAtMost = 2048;

void replace_all(std::string& line, std::string_view what, std::string_view with) {
  for (std::size_t at = line.find(what); at != std::string::npos;
       at = line.find(what, at + with.size())) {
    line.replace(at, what.size(), with);
  }
}

// The element line without classes and without declarations of initial
// values; lines of other shapes come back as they are.
std::string trimmed_line(std::string_view line) {
  std::string out(line);
  const bool path = line.starts_with("<path "sv);
  if (!path && !line.starts_with("<text "sv)) return out;
  for (std::size_t at = out.find(" class='"sv); at != std::string::npos;
       at = out.find(" class='"sv, at)) {
    const std::size_t end = out.find('\'', at + 8);
    if (end == std::string::npos) break;
    out.erase(at, end + 1 - at);
  }
  if (path) {
    if (out.find("fill:none;"sv) == std::string::npos) return out;
    replace_all(out, "fill:none;fill-rule:evenodd;"sv, "fill:none;"sv);
    replace_all(out, ";stroke-linecap:butt;stroke-linejoin:miter"sv, ""sv);
    replace_all(out, ";stroke-opacity:1'"sv, "'"sv);
  } else {
    replace_all(out, "font-style:normal;font-weight:normal;fill-opacity:1;stroke:none;"sv, ""sv);
    replace_all(out, "text-anchor:start;"sv, ""sv);
  }
  return out;
}

// Appends the line with its style declarations as presentation attributes,
// which librsvg takes in with less work than a declaration list; a line
// without a style, or with one of another shape, is appended as it is.
void append_with_attributes(std::string& out, std::string_view line) {
  const std::size_t start = line.find(" style='"sv);
  const std::size_t first = start + 8;
  const std::size_t end =
      start == std::string_view::npos ? std::string_view::npos : line.find('\'', first);
  if (end == std::string_view::npos) {
    out += line;
    return;
  }
  const std::size_t kept = out.size();
  out += line.substr(0, start);
  for (std::size_t at = first; at < end;) {
    std::size_t stop = line.find(';', at);
    if (stop == std::string_view::npos || stop > end) stop = end;
    const std::string_view declaration = line.substr(at, stop - at);
    at = stop + 1;
    if (declaration.empty()) continue;
    const std::size_t colon = declaration.find(':');
    if (colon == std::string_view::npos) {
      out.resize(kept);
      out += line;
      return;
    }
    out += ' ';
    out += declaration.substr(0, colon);
    out += "='"sv;
    out += declaration.substr(colon + 1);
    out += '\'';
  }
  out += line.substr(end + 1);
}

// The pixels a path can touch, stroke, joins and antialiasing included.
struct Footprint {
  double x_min = 0.0;
  double x_max = 0.0;
  double y_min = 0.0;
  double y_max = 0.0;

  bool meets(const Footprint& other) const {
    return x_min <= other.x_max && other.x_min <= x_max && y_min <= other.y_max &&
           other.y_min <= y_max;
  }
  bool shares_rows(const Footprint& other) const {
    return !(std::floor(y_max) < std::floor(other.y_min) ||
             std::floor(other.y_max) < std::floor(y_min));
  }
};

// A path element "<path d='...' style='...' />" taken apart.
struct PathLine {
  std::string_view data;   // the path data
  std::string_view style;  // from " style='" to the end of the line
  Footprint box;
  bool axis_aligned = true;
};

// Reads a decimal number at `at`: the drawing's own "-12.3" form directly
// (a whole number of tenths divided by ten rounds as the decimal does), any
// other form through from_chars.
const char* read_number(const char* at, const char* end, double& value) {
  const char* digit = at != end && *at == '-' ? at + 1 : at;
  std::uint64_t whole = 0;
  int digits = 0;
  int tenths = -1;
  for (; digit != end && digits < 15; ++digit) {
    if (*digit >= '0' && *digit <= '9') {
      whole = whole * 10 + static_cast<std::uint64_t>(*digit - '0');
      ++digits;
      if (tenths >= 0) ++tenths;
    } else if (*digit == '.' && tenths < 0) {
      tenths = 0;
    } else {
      break;
    }
  }
  const bool plain = digits > 0 && tenths != 0 && tenths <= 1 &&
                     (digit == end || !((*digit >= '0' && *digit <= '9') || *digit == '.' ||
                                        *digit == 'e' || *digit == 'E'));
  if (plain) {
    value = tenths == 1 ? static_cast<double>(whole) / 10.0 : static_cast<double>(whole);
    if (*at == '-') value = -value;
    return digit;
  }
  const auto parsed = std::from_chars(at, end, value);
  return parsed.ec == std::errc() && std::isfinite(value) ? parsed.ptr : nullptr;
}

std::optional<double> style_number(std::string_view style, std::string_view property) {
  const std::size_t at = style.find(property);
  if (at == std::string_view::npos) return std::nullopt;
  double value = 0.0;
  const char* first = style.data() + at + property.size();
  if (read_number(first, style.data() + style.size(), value) == nullptr) return std::nullopt;
  return value;
}

// The path's footprint, or nothing for data other than move-to, line-to and
// close commands with "x,y" points.
std::optional<PathLine> parse_path_line(std::string_view line) {
  constexpr std::string_view kOpen = "<path d='"sv;
  if (!line.starts_with(kOpen) || !line.ends_with("' />"sv)) return std::nullopt;
  const std::size_t data_end = line.find('\'', kOpen.size());
  if (data_end == std::string_view::npos) return std::nullopt;
  PathLine path;
  path.data = line.substr(kOpen.size(), data_end - kOpen.size());
  path.style = line.substr(data_end + 1);
  if (!path.style.starts_with(" style='"sv)) return std::nullopt;
  const std::optional<double> width = style_number(path.style, "stroke-width:"sv);
  if (!width || *width < 0.0) return std::nullopt;
  const double miter = style_number(path.style, "stroke-miterlimit:"sv).value_or(4.0);

  std::size_t points = 0;
  bool closed = false;
  double first_x = 0.0;
  double first_y = 0.0;
  double last_x = 0.0;
  double last_y = 0.0;
  Footprint box;
  const auto step_is_slanted = [](double x0, double y0, double x1, double y1) {
    return x0 != x1 && y0 != y1;
  };
  const char* at = path.data.data();
  const char* const end = at + path.data.size();
  while (at != end) {
    const char c = *at;
    if (c == ' ' || c == 'M' || c == 'L') {
      ++at;
      continue;
    }
    if (c == 'Z') {
      closed = true;
      ++at;
      continue;
    }
    double x = 0.0;
    double y = 0.0;
    const char* comma = read_number(at, end, x);
    if (comma == nullptr || comma == end || *comma != ',') return std::nullopt;
    at = read_number(comma + 1, end, y);
    if (at == nullptr) return std::nullopt;
    if (points == 0) {
      first_x = x;
      first_y = y;
      box = {x, x, y, y};
    } else {
      if (step_is_slanted(last_x, last_y, x, y)) path.axis_aligned = false;
      box = {std::min(box.x_min, x), std::max(box.x_max, x), std::min(box.y_min, y),
             std::max(box.y_max, y)};
    }
    last_x = x;
    last_y = y;
    ++points;
  }
  if (points == 0) return std::nullopt;
  if (closed && step_is_slanted(last_x, last_y, first_x, first_y)) path.axis_aligned = false;
  const bool joins = closed || points > 2;
  const double reach = *width / 2.0 * (joins ? std::max(miter, 1.0) : 1.0) + 1.0;
  path.box = {box.x_min - reach, box.x_max + reach, box.y_min - reach, box.y_max + reach};
  return path;
}

// Paths of one style painted by one element.
struct PathGroup {
  std::string_view style;
  bool axis_aligned = true;
  std::vector<std::string_view> data;
  std::vector<Footprint> boxes;
};

// Lines and groups in painting order.
struct Painting {
  std::vector<std::string> lines;  // trimmed lines, kept alive for the views
  std::vector<PathGroup> groups;
  // Each item: a line (index into `lines`) or a group (index into `groups`).
  struct Item {
    bool group = false;
    std::size_t index = 0;
  };
  std::vector<Item> items;
};

// Puts the path into the first group it may join, or a group of its own.
void place_path(Painting& painting, const PathLine& path, std::size_t first_open,
                std::vector<std::pair<Footprint, std::size_t>>& placed) {
  // The path must stay above every group that paints a pixel it touches.
  std::size_t earliest = first_open;
  for (const auto& [box, group] : placed) {
    if (box.meets(path.box)) earliest = std::max(earliest, group + 1);
  }
  for (std::size_t g = earliest; g < painting.groups.size(); ++g) {
    PathGroup& group = painting.groups[g];
    if (group.style != path.style || group.axis_aligned != path.axis_aligned) continue;
    const bool apart = std::none_of(group.boxes.begin(), group.boxes.end(),
                                    [&](const Footprint& box) {
                                      return box.shares_rows(path.box);
                                    });
    if (!apart) continue;
    group.data.push_back(path.data);
    group.boxes.push_back(path.box);
    placed.emplace_back(path.box, g);
    return;
  }
  painting.groups.push_back({path.style, path.axis_aligned, {path.data}, {path.box}});
  painting.items.push_back({true, painting.groups.size() - 1});
  placed.emplace_back(path.box, painting.groups.size() - 1);
}

// The tail of the style the drawing writes for a label character, after its
// font size; the fill's six hex digits follow.
constexpr std::string_view kLabelStyle =
    "px;font-style:normal;font-weight:normal;fill-opacity:1;stroke:none;font-family:sans-serif;"
    "text-anchor:start;fill:#"sv;

// Larger characters are rare and left to librsvg: each size lifted keeps a
// laid-out character per thread.
constexpr std::uint32_t kLiftedFontSizeAtMost = 1000;

// Reads a length up to the closing quote the way librsvg keeps it: a double
// rounded to single precision.
bool read_length(std::string_view& rest, float& value) {
  const std::size_t quote = rest.find('\'');
  if (quote == std::string_view::npos) return false;
  double number = 0.0;
  const auto parsed = std::from_chars(rest.data(), rest.data() + quote, number);
  if (parsed.ec != std::errc() || parsed.ptr != rest.data() + quote) return false;
  value = static_cast<float>(number);
  if (!std::isfinite(value)) return false;
  rest.remove_prefix(quote + 1);
  return true;
}

bool skip(std::string_view& rest, std::string_view prefix) {
  if (!rest.starts_with(prefix)) return false;
  rest.remove_prefix(prefix.size());
  return true;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The colour of six hex digits "RRGGBB".
std::optional<std::array<std::uint8_t, 3>> read_hex_digits(std::string_view six) {
  if (six.size() != 6) return std::nullopt;
  std::array<std::uint8_t, 3> rgb{};
  for (std::size_t k = 0; k < 3; ++k) {
    const int high = hex_digit(six[2 * k]);
    const int low = hex_digit(six[2 * k + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    rgb[k] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return rgb;
}

// The character of a label text element, or nothing for a line of any other
// shape.
std::optional<LabelGlyph> parse_label_line(std::string_view line) {
  LabelGlyph glyph;
  if (!skip(line, "<text x='"sv) || !read_length(line, glyph.x) || !skip(line, " y='"sv) ||
      !read_length(line, glyph.y)) {
    return std::nullopt;
  }
  if (skip(line, " class='"sv)) {
    const std::size_t quote = line.find('\'');
    if (quote == std::string_view::npos) return std::nullopt;
    line.remove_prefix(quote + 1);
  }
  if (!skip(line, " style='font-size:"sv)) return std::nullopt;
  const auto size = std::from_chars(line.data(), line.data() + line.size(), glyph.font_size);
  if (size.ec != std::errc() || glyph.font_size == 0 || glyph.font_size > kLiftedFontSizeAtMost) {
    return std::nullopt;
  }
  line.remove_prefix(static_cast<std::size_t>(size.ptr - line.data()));
  if (!skip(line, kLabelStyle) || line.size() < 6) return std::nullopt;
  const std::optional<std::array<std::uint8_t, 3>> rgb = read_hex_digits(line.substr(0, 6));
  if (!rgb) return std::nullopt;
  glyph.rgb = *rgb;
  line.remove_prefix(6);
  if (!skip(line, "' >"sv) || !line.ends_with("</text>"sv)) return std::nullopt;
  const std::string_view content = line.substr(0, line.size() - 7);
  constexpr std::pair<std::string_view, char> kEntities[] = {
      {"&quot;"sv, '"'}, {"&amp;"sv, '&'}, {"&apos;"sv, '\''}, {"&lt;"sv, '<'}, {"&gt;"sv, '>'}};
  if (content.size() == 1) {
    glyph.text = content[0];
    if (glyph.text <= ' ' || glyph.text > '~' || glyph.text == '<' || glyph.text == '&') {
      return std::nullopt;
    }
    return glyph;
  }
  for (const auto& [entity, c] : kEntities) {
    if (content == entity) {
      glyph.text = c;
      return glyph;
    }
  }
  return std::nullopt;
}

// The line of an opaque white background over the whole canvas the header
// names, as the drawing writes it.
std::optional<std::string> white_background_line(std::string_view header) {
  const std::size_t at = header.find("\nwidth='"sv);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = header.substr(at + 8);
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  auto parsed = std::from_chars(rest.data(), rest.data() + rest.size(), width);
  if (parsed.ec != std::errc()) return std::nullopt;
  rest.remove_prefix(static_cast<std::size_t>(parsed.ptr - rest.data()));
  if (!skip(rest, "px' height='"sv)) return std::nullopt;
  parsed = std::from_chars(rest.data(), rest.data() + rest.size(), height);
  if (parsed.ec != std::errc() || !std::string_view(parsed.ptr, 3).starts_with("px'"sv)) {
    return std::nullopt;
  }
  return "<rect style='opacity:1.0;fill:#FFFFFF;stroke:none' width='" + std::to_string(width) +
         ".0' height='" + std::to_string(height) + ".0' x='0.0' y='0.0'> </rect>\n";
}

// Reads a number of the drawing's plain form, "-12.3" or "12" with at most
// nine digits, into `value`: librsvg reads every such number in path data as
// the double nearest to it, which a whole number of tenths divided by ten is.
// Nothing for any other form.
const char* read_plain_number(const char* at, const char* end, double& value) {
  const bool negative = at != end && *at == '-';
  const char* digit = negative ? at + 1 : at;
  std::uint64_t whole = 0;
  int digits = 0;
  for (; digit != end && *digit >= '0' && *digit <= '9'; ++digit, ++digits) {
    whole = whole * 10 + static_cast<std::uint64_t>(*digit - '0');
  }
  if (digits == 0) return nullptr;
  bool tenths = false;
  if (digit != end && *digit == '.') {
    if (digit + 1 == end || digit[1] < '0' || digit[1] > '9') return nullptr;
    whole = whole * 10 + static_cast<std::uint64_t>(digit[1] - '0');
    ++digits;
    tenths = true;
    digit += 2;
  }
  if (digits > 9) return nullptr;
  if (digit != end && ((*digit >= '0' && *digit <= '9') || *digit == '.' || *digit == 'e' ||
                       *digit == 'E')) {
    return nullptr;
  }
  value = tenths ? static_cast<double>(whole) / 10.0 : static_cast<double>(whole);
  if (negative) value = -value;
  return digit;
}

// Lengths librsvg reads as the single-precision value nearest to them: the
// plain form up to 2000 (the range it was observed to read so), or nothing.
std::optional<float> read_plain_length(std::string_view text) {
  double value = 0.0;
  const char* end = text.data() + text.size();
  if (read_plain_number(text.data(), end, value) != end || value < 0.0 || value > 2000.0) {
    return std::nullopt;
  }
  return static_cast<float>(value);
}

std::optional<std::array<std::uint8_t, 3>> read_hex_colour(std::string_view text) {
  if (text.size() != 7 || text[0] != '#') return std::nullopt;
  return read_hex_digits(text.substr(1));
}

// The path data of moves, lines and closes, each move and line followed by
// one "x,y" point, the first a move and none but a move after a close.
bool read_lifted_data(std::string_view data, LiftedPath& path) {
  const char* at = data.data();
  const char* const end = at + data.size();
  using Step = LiftedPath::Step;
  while (at != end) {
    const char command = *at++;
    if (command == 'Z') {
      if (path.steps.empty() || path.steps.back() == Step::close) return false;
      path.steps.push_back(Step::close);
    } else if (command == 'M' || command == 'L') {
      if (command == 'L' && (path.steps.empty() || path.steps.back() == Step::close)) {
        return false;
      }
      double x = 0.0;
      double y = 0.0;
      if (at == end || *at++ != ' ') return false;
      const char* comma = read_plain_number(at, end, x);
      if (comma == nullptr || comma == end || *comma != ',') return false;
      at = read_plain_number(comma + 1, end, y);
      if (at == nullptr) return false;
      path.steps.push_back(command == 'M' ? Step::move : Step::line);
      path.points.push_back(x);
      path.points.push_back(y);
    } else {
      return false;
    }
    if (at != end && *at++ != ' ') return false;
    if (at == end && data.back() == ' ') return false;
  }
  return !path.steps.empty();
}

// The path of an element of the lifted shape, from its path data (one string
// per joined subpath) and the tail of its trimmed line, " style='...' />":
// declarations each named once, an opaque stroke of a given width, no fill or
// an opaque one, butt caps and miter joins; nothing for any other element.
std::optional<LiftedPath> lift_path(std::span<const std::string_view> data,
                                    std::string_view tail) {
  if (!skip(tail, " style='"sv) || !tail.ends_with("' />"sv)) return std::nullopt;
  tail.remove_suffix(4);
  if (tail.find('\'') != std::string_view::npos) return std::nullopt;
  LiftedPath path;
  for (const std::string_view subpath : data) {
    if (!read_lifted_data(subpath, path)) return std::nullopt;
  }

  constexpr std::string_view kNames[] = {"fill"sv,           "fill-rule"sv,
                                         "fill-opacity"sv,   "stroke"sv,
                                         "stroke-width"sv,   "stroke-linecap"sv,
                                         "stroke-linejoin"sv, "stroke-miterlimit"sv,
                                         "stroke-opacity"sv};
  std::uint32_t seen = 0;
  while (!tail.empty()) {
    const std::size_t stop = std::min(tail.find(';'), tail.size());
    const std::string_view declaration = tail.substr(0, stop);
    tail.remove_prefix(std::min(stop + 1, tail.size()));
    if (declaration.empty()) continue;
    const std::size_t colon = declaration.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string_view name = declaration.substr(0, colon);
    const std::string_view value = declaration.substr(colon + 1);
    const auto known = std::find(std::begin(kNames), std::end(kNames), name);
    if (known == std::end(kNames)) return std::nullopt;
    const std::uint32_t bit = 1U << (known - std::begin(kNames));
    if ((seen & bit) != 0) return std::nullopt;
    seen |= bit;
    if (name == "fill"sv) {
      if (value == "none"sv) continue;
      const auto rgb = read_hex_colour(value);
      if (!rgb) return std::nullopt;
      path.filled = true;
      path.fill = *rgb;
    } else if (name == "fill-rule"sv) {
      if (value != "evenodd"sv && value != "nonzero"sv) return std::nullopt;
      path.even_odd = value == "evenodd"sv;
    } else if (name == "stroke"sv) {
      const auto rgb = read_hex_colour(value);
      if (!rgb) return std::nullopt;
      path.stroke = *rgb;
    } else if (name == "stroke-width"sv) {
      if (!value.ends_with("px"sv)) return std::nullopt;
      const auto width = read_plain_length(value.substr(0, value.size() - 2));
      if (!width) return std::nullopt;
      path.line_width = *width;
    } else if (name == "stroke-miterlimit"sv) {
      const auto limit = read_plain_length(value);
      if (!limit || *limit < 1.0F) return std::nullopt;
      path.miter_limit = *limit;
    } else if (name == "stroke-linecap"sv) {
      if (value != "butt"sv) return std::nullopt;
    } else if (name == "stroke-linejoin"sv) {
      if (value != "miter"sv) return std::nullopt;
    } else if (value != "1"sv) {  // the opacities
      return std::nullopt;
    }
  }
  // Without a fill declaration SVG fills in black; the drawing always names
  // its fill, its stroke and the stroke's width.
  constexpr std::uint32_t kNamed = 1U << 0 | 1U << 3 | 1U << 4;
  if ((seen & kNamed) != kNamed) return std::nullopt;
  return path;
}

// The path an item paints, when it is of the lifted shape.
std::optional<LiftedPath> lifted_item(const Painting& painting, Painting::Item item) {
  if (item.group) {
    const PathGroup& group = painting.groups[item.index];
    return lift_path(group.data, group.style);
  }
  constexpr std::string_view kOpen = "<path d='"sv;
  const std::string_view line = painting.lines[item.index];
  if (!line.starts_with(kOpen)) return std::nullopt;
  const std::size_t data_end = line.find('\'', kOpen.size());
  if (data_end == std::string_view::npos) return std::nullopt;
  const std::string_view data = line.substr(kOpen.size(), data_end - kOpen.size());
  return lift_path(std::span<const std::string_view>(&data, 1), line.substr(data_end + 1));
}

// A document with the drawing's header: the bare header, then its lines
// trimmed, in painting order with paths joined.
struct JoinedBody {
  std::string header;  // ends in a newline
  Painting painting;
  bool ends_with_newline = false;
};

std::optional<JoinedBody> joined_body(std::string_view svg) {
  const std::size_t header_end = svg.find(kHeaderEnd);
  const std::size_t size_at = svg.find("\nwidth='"sv);
  if (header_end == std::string_view::npos || size_at == std::string_view::npos ||
      size_at > header_end) {
    return std::nullopt;
  }
  const std::string_view size_line =
      svg.substr(size_at + 1, svg.find('\n', size_at + 1) - size_at - 1);
  const std::string_view body = svg.substr(header_end + kHeaderEnd.size());

  JoinedBody joined;
  if (!is_ascii(svg)) joined.header = "<?xml version='1.0' encoding='iso-8859-1'?>\n"sv;
  joined.header += "<svg xmlns='http://www.w3.org/2000/svg' xml:space='preserve' "sv;
  joined.header += size_line;
  joined.header += '\n';
  joined.ends_with_newline = body.ends_with('\n');

  Painting& painting = joined.painting;
  std::size_t path_lines = 0;
  for (std::size_t at = 0; at < body.size();) {
    std::size_t end = body.find('\n', at);
    if (end == std::string_view::npos) end = body.size();
    painting.lines.push_back(trimmed_line(body.substr(at, end - at)));
    if (body.substr(at).starts_with("<path "sv)) ++path_lines;
    at = end + 1;
  }

  const bool join = path_lines <= kJoinedPathsAtMost;
  std::vector<std::pair<Footprint, std::size_t>> placed;
  std::size_t first_open = 0;
  for (std::size_t k = 0; k < painting.lines.size(); ++k) {
    const std::optional<PathLine> path =
        join ? parse_path_line(painting.lines[k]) : std::nullopt;
    if (path) {
      place_path(painting, *path, first_open, placed);
      continue;
    }
    // Anything else keeps its place: no path moves across it.
    painting.items.push_back({false, k});
    first_open = painting.groups.size();
    placed.clear();
  }
  return joined;
}

// Appends the element the item paints, without its newline.
void append_item(std::string& out, const Painting& painting, Painting::Item item) {
  if (!item.group) {
    append_with_attributes(out, painting.lines[item.index]);
    return;
  }
  const PathGroup& group = painting.groups[item.index];
  out += "<path d='"sv;
  for (std::size_t k = 0; k < group.data.size(); ++k) {
    if (k > 0) out += ' ';
    out += group.data[k];
  }
  out += '\'';
  append_with_attributes(out, group.style);
}

// Adds the elements of a document with the drawing's header to the layers in
// painting order: the lifted paths as they are, the other elements as
// documents of their own.
void add_document_layers(std::vector<RendererLayer>& layers, std::string_view svg) {
  const std::optional<JoinedBody> joined = joined_body(svg);
  if (!joined) {
    layers.push_back({std::string(svg), {}, {}});
    return;
  }
  const Painting& painting = joined->painting;
  std::string left;  // elements left to librsvg, waiting for their document
  const auto close_left = [&] {
    if (left.empty()) return;
    RendererLayer layer;
    layer.document.reserve(joined->header.size() + left.size() + 8);
    layer.document += joined->header;
    layer.document += left;
    layer.document += "</svg>\n"sv;
    layers.push_back(std::move(layer));
    left.clear();
  };
  for (const Painting::Item item : painting.items) {
    std::optional<LiftedPath> path = lifted_item(painting, item);
    if (!path) {
      if (!item.group && painting.lines[item.index] == "</svg>"sv) continue;
      append_item(left, painting, item);
      left += '\n';
      continue;
    }
    close_left();
    if (layers.empty() || !layers.back().glyphs.empty()) layers.emplace_back();
    layers.back().paths.push_back(std::move(*path));
  }
  close_left();
}

}  // namespace

RendererLayers renderer_layers(std::string_view svg) {
  RendererLayers made;
  const std::size_t header_end = svg.find(kHeaderEnd);
  if (header_end == std::string_view::npos) {
    made.layers.push_back({renderer_document(svg), {}, {}});
    return made;
  }
  const std::string_view header = svg.substr(0, header_end + kHeaderEnd.size());
  std::string_view body = svg.substr(header.size());
  if (const std::optional<std::string> background = white_background_line(header);
      background && body.starts_with(*background)) {
    made.white_canvas = true;
    body.remove_prefix(background->size());
  }
  std::vector<RendererLayer>& layers = made.layers;
  std::string chunk(header);  // the elements gathered for the next document
  bool gathered = false;
  const auto close_chunk = [&] {
    if (!gathered) return;
    chunk += "</svg>\n"sv;
    add_document_layers(layers, chunk);
    chunk.assign(header);
    gathered = false;
  };
  for (std::size_t at = 0; at < body.size();) {
    std::size_t end = body.find('\n', at);
    if (end == std::string_view::npos) end = body.size();
    const std::string_view line = body.substr(at, end - at);
    at = end + 1;
    if (line == "</svg>"sv) continue;  // every document closes itself
    if (const std::optional<LabelGlyph> glyph = parse_label_line(line)) {
      close_chunk();
      if (layers.empty()) layers.emplace_back();
      layers.back().glyphs.push_back(*glyph);
      continue;
    }
    chunk += line;
    chunk += '\n';
    gathered = true;
  }
  close_chunk();
  return made;
}

std::string renderer_document(std::string_view svg) {
  const std::optional<JoinedBody> joined = joined_body(svg);
  if (!joined) return std::string(svg);
  std::string out;
  out.reserve(svg.size());
  out += joined->header;
  const std::vector<Painting::Item>& items = joined->painting.items;
  for (std::size_t i = 0; i < items.size(); ++i) {
    append_item(out, joined->painting, items[i]);
    if (i + 1 < items.size() || joined->ends_with_newline) out += '\n';
  }
  return out;
}

}  // namespace tarvex::draw
