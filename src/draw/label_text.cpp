#include "draw/label_text.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>
#include <optional>
#include <string>

namespace tarvex::draw {
namespace {

// Helvetica advance widths by byte in the Adobe standard encoding; codes 162
// to 252 hold the characters one code lower, 255 holds 834.
constexpr std::array<std::uint32_t, 256> kWidths = [] {
  std::array<std::uint32_t, 256> table{};
  constexpr std::uint32_t printable[95] = {
      278, 278, 355, 556, 556, 889, 667, 222, 333,  333, 389, 584, 278, 333, 278, 278,
      556, 556, 556, 556, 556, 556, 556, 556, 556,  556, 278, 278, 584, 584, 584, 556,
      1015, 667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833, 722, 778,
      667, 778, 722, 667, 611, 722, 667, 944, 667,  667, 611, 278, 278, 278, 469, 556,
      222, 556, 556, 500, 556, 556, 278, 556, 556,  222, 222, 500, 222, 833, 556, 556,
      556, 556, 333, 500, 278, 556, 500, 722, 500,  500, 500, 334, 260, 334, 584};
  for (std::size_t k = 0; k < 95; ++k) table[32 + k] = printable[k];
  constexpr std::uint32_t upper[96] = {
      0,   0,    333, 556, 556, 167, 556, 556, 556, 556, 191, 333,  556, 333, 333, 500,
      500, 0,    556, 556, 556, 278, 0,   537, 350, 222, 333, 333,  556, 1000, 1000, 0,
      611, 0,    333, 333, 333, 333, 333, 333, 333, 333, 0,   333,  333, 0,   333, 333,
      333, 1000, 0,   0,   0,   0,   0,   0,   0,   0,   0,   0,    0,   0,   0,   0,
      0,   0,    1000, 0,  370, 0,   0,   0,   0,   556, 778, 1000, 365, 0,   0,   0,
      0,   0,    889, 0,   0,   0,   278, 0,   0,   222, 611, 944,  611, 0,   0,   834};
  for (std::size_t k = 0; k < 96; ++k) table[160 + k] = upper[k];
  return table;
}();

struct Character {
  std::uint8_t ch;
  TextDrawMode mode;
};

std::vector<Character> scan(std::string_view text) {
  std::vector<Character> characters;
  characters.reserve(text.size());
  TextDrawMode mode = TextDrawMode::Normal;
  std::size_t k = 0;
  while (k < text.size()) {
    if (text[k] == '<') {
      const std::string_view rest = text.substr(k);
      if (rest.starts_with("<sup>")) {
        mode = TextDrawMode::Superscript;
        k += 5;
        continue;
      }
      if (rest.starts_with("<sub>")) {
        mode = TextDrawMode::Subscript;
        k += 5;
        continue;
      }
      if (rest.starts_with("</sup>") || rest.starts_with("</sub>")) {
        mode = TextDrawMode::Normal;
        k += 6;
        continue;
      }
    }
    characters.push_back({static_cast<std::uint8_t>(text[k]), mode});
    ++k;
  }
  return characters;
}

std::vector<TextDrawMode> modes_of(const std::vector<StringRect>& rects) {
  std::vector<TextDrawMode> modes;
  modes.reserve(rects.size());
  for (const StringRect& rect : rects) modes.push_back(rect.draw_mode);
  return modes;
}

void anchor_on(std::vector<StringRect>& rects, std::size_t anchor) {
  const Point trans = rects[anchor].trans;
  const Point offset = rects[anchor].offset;
  for (StringRect& rect : rects) {
    rect.trans.x -= trans.x;
    rect.trans.y -= trans.y;
    rect.offset = offset;
  }
}

}  // namespace

std::uint32_t character_width(std::uint8_t ch) { return kWidths[ch]; }

std::vector<StringRect> string_rects(std::string_view text, double font_size) {
  const std::vector<Character> characters = scan(text);
  std::uint32_t widest = 0;
  for (const Character& c : characters) widest = std::max(widest, kWidths[c.ch]);
  std::vector<StringRect> rects;
  rects.reserve(characters.size());
  double x = 0.0;
  for (const Character& c : characters) {
    // A text of zero-width characters only measures as zero-width boxes.
    double width = widest == 0 ? 0.0 : kWidths[c.ch] * 0.6 * font_size / widest;
    double height = c.ch == '+'   ? 0.6 * font_size
                    : c.ch == '-' ? 0.4 * font_size
                                  : 0.8 * font_size;
    if (c.mode != TextDrawMode::Normal) {
      width *= 0.66;
      height *= 0.66;
    }
    rects.push_back(StringRect{.ch = c.ch,
                               .draw_mode = c.mode,
                               .trans = {x, 0.0},
                               .offset = {width / 2.0, 0.5 * font_size},
                               .g_centre = {width / 2.0, font_size - height / 2.0},
                               .y_shift = 0.0,
                               .width = width,
                               .height = height,
                               .rect_corr = 0.0});
    x += (c.mode == TextDrawMode::Normal ? 1.15 : 1.05) * width;
  }
  // Sub- and superscripts hang on the most recent normal character; a
  // leading superscript (an isotope) on the first normal one after it.
  std::optional<std::size_t> anchor;
  for (std::size_t k = 0; k < rects.size(); ++k) {
    StringRect& rect = rects[k];
    if (rect.draw_mode == TextDrawMode::Normal) {
      anchor = k;
      continue;
    }
    if (!anchor && rect.draw_mode == TextDrawMode::Superscript) {
      for (std::size_t j = k + 1; j < rects.size(); ++j) {
        if (rects[j].draw_mode == TextDrawMode::Normal) {
          anchor = j;
          break;
        }
      }
    }
    if (!anchor) continue;
    const double anchor_height = rects[*anchor].height;
    if (rect.draw_mode == TextDrawMode::Subscript) {
      if (*anchor > k) continue;
      rect.rect_corr = -anchor_height;
      rect.trans.y += anchor_height / 2.0;
    } else {
      rect.rect_corr = anchor_height;
      rect.trans.y -= anchor_height / 2.0;
    }
  }
  // A superscript next to a subscript stacks over it.
  for (std::size_t k = 1; k < rects.size(); ++k) {
    const TextDrawMode previous = rects[k - 1].draw_mode;
    const TextDrawMode mode = rects[k].draw_mode;
    const bool stacked = (mode == TextDrawMode::Subscript && previous == TextDrawMode::Superscript) ||
                         (mode == TextDrawMode::Superscript && previous == TextDrawMode::Subscript);
    if (!stacked) continue;
    const double shift = rects[k].trans.x - rects[k - 1].trans.x;
    rects[k].trans.x = rects[k - 1].trans.x;
    for (std::size_t j = k + 1; j < rects.size(); ++j) rects[j].trans.x -= shift;
  }
  return rects;
}

void align_rects(std::uint8_t alignment, std::span<const TextDrawMode> modes,
                 std::vector<StringRect>& rects) {
  if (rects.empty()) return;
  const std::size_t count = std::min(rects.size(), modes.size());
  std::vector<std::size_t> normal;
  for (std::size_t k = 0; k < count; ++k) {
    if (modes[k] == TextDrawMode::Normal) normal.push_back(k);
  }
  if (alignment == 1 || (alignment == 0 && normal.size() == 1)) {
    anchor_on(rects, normal.empty() ? 0 : normal.front());
    return;
  }
  if (alignment == 2) {
    anchor_on(rects, normal.empty() ? 0 : normal.back());
    return;
  }
  // Centred text with no normal character has nothing to centre on: anchor
  // it on its first rect, as the other alignments do.
  if (normal.empty()) {
    anchor_on(rects, 0);
    return;
  }
  double x_min = std::numeric_limits<double>::max();
  double x_max = std::numeric_limits<double>::lowest();
  Point mean_offset;
  for (const std::size_t k : normal) {
    x_min = std::min(x_min, rects[k].trans.x - rects[k].width / 2.0);
    x_max = std::max(x_max, rects[k].trans.x + rects[k].width / 2.0);
    mean_offset.x += rects[k].offset.x;
    mean_offset.y += rects[k].offset.y;
  }
  mean_offset.x /= static_cast<double>(normal.size());
  mean_offset.y /= static_cast<double>(normal.size());
  const double shift = (x_max - x_min) / 2.0;
  for (StringRect& rect : rects) {
    rect.trans.x -= shift;
    rect.offset = mean_offset;
  }
}

std::vector<StringRect> text_rects(std::string_view text, std::uint8_t alignment,
                                   double font_size) {
  std::vector<StringRect> rects = string_rects(text, font_size);
  const std::vector<TextDrawMode> modes = modes_of(rects);
  align_rects(alignment, modes, rects);
  return rects;
}

namespace {

bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }

std::vector<std::string> label_pieces(std::string_view label, LabelOrientation orientation) {
  if (label.starts_with("<lit>")) {
    std::string_view body = label.substr(5);
    const std::size_t close = label.find("</lit>", 5);
    if (close != std::string_view::npos) body = label.substr(5, close - 5);
    return {std::string(body)};
  }
  std::vector<std::string> cuts;
  for (std::size_t k = 0; k < label.size(); ++k) {
    const char c = label[k];
    const bool starts = is_upper(c) || c == ':' ||
                        (c == '<' && k + 1 < label.size() && label[k + 1] == 's');
    if (starts || cuts.empty()) cuts.emplace_back();
    cuts.back().push_back(c);
  }
  if (cuts.size() < 2) return cuts;
  if (orientation == LabelOrientation::E || orientation == LabelOrientation::S) {
    const auto charge = std::ranges::find_if(
        cuts, [](const std::string& piece) { return piece == "<sup>+</sup>" || piece == "<sup>-</sup>"; });
    if (charge != cuts.end()) {
      std::string moved = *charge;
      cuts.erase(charge);
      cuts.push_back(std::move(moved));
    }
  }
  std::vector<std::string> pieces;
  std::string building;
  bool has_symbol = false;
  for (std::string& cut : cuts) {
    if (!cut.empty() && is_upper(cut.front())) {
      if (has_symbol) {
        pieces.push_back(std::move(building));
        building.clear();
      }
      has_symbol = true;
    }
    building += cut;
  }
  pieces.push_back(std::move(building));
  return pieces;
}

}  // namespace

std::vector<StringRect> label_rects(std::string_view label, LabelOrientation orientation,
                                    double font_size) {
  const std::vector<std::string> pieces = label_pieces(label, orientation);
  if (orientation == LabelOrientation::E || orientation == LabelOrientation::W) {
    std::string joined;
    if (orientation == LabelOrientation::E) {
      for (const std::string& piece : pieces) joined += piece;
    } else {
      for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece) joined += *piece;
    }
    std::vector<StringRect> rects = string_rects(joined, font_size);
    const std::vector<TextDrawMode> modes = modes_of(rects);
    align_rects(orientation == LabelOrientation::E ? 1 : 2, modes, rects);
    return rects;
  }
  std::vector<StringRect> all;
  double shift = 0.0;
  for (const std::string& piece : pieces) {
    std::vector<StringRect> rects = text_rects(piece, 0, font_size);
    double tallest = 0.0;
    for (StringRect& rect : rects) {
      rect.y_shift = shift;
      tallest = std::max(tallest, rect.height);
    }
    if (orientation == LabelOrientation::S) shift += 1.1 * tallest;
    if (orientation == LabelOrientation::N) shift -= 1.1 * tallest;
    all.insert(all.end(), rects.begin(), rects.end());
  }
  return all;
}

void adjust_colon_rect(std::string_view label, std::vector<StringRect>& rects) {
  std::string plain;
  for (std::size_t k = 0; k < label.size(); ++k) {
    if (label[k] != '<') {
      plain.push_back(label[k]);
      continue;
    }
    const std::size_t close = label.find('>', k);
    if (close == std::string_view::npos) return;
    k = close;
  }
  const std::size_t colon = plain.find(':');
  if (colon == std::string::npos || colon >= rects.size()) return;
  const double before = colon > 0 ? rects[colon - 1].height : 0.0;
  const double after = colon + 1 < rects.size() ? rects[colon + 1].height : 0.0;
  rects[colon].height = std::min(before, after);
}

std::vector<StringRect> measured_label_rects(std::vector<MeasuredLabel>& measured,
                                             std::string_view label,
                                             LabelOrientation orientation, double font_size) {
  // Atom maps can make every label of a large molecule distinct: past a few
  // dozen texts a search would cost more than it saves.
  constexpr std::size_t kMostKept = 32;
  const auto bits = std::bit_cast<std::uint64_t>(font_size);
  for (const MeasuredLabel& entry : measured) {
    if (entry.font_size_bits == bits && entry.orientation == orientation &&
        entry.text == label) {
      return entry.rects;
    }
  }
  std::vector<StringRect> rects = label_rects(label, orientation, font_size);
  adjust_colon_rect(label, rects);
  if (measured.size() < kMostKept) {
    measured.push_back(MeasuredLabel{.text = std::string(label),
                                     .font_size_bits = bits,
                                     .orientation = orientation,
                                     .rects = rects});
  }
  return rects;
}

}  // namespace tarvex::draw
