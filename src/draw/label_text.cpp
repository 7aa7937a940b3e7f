#include "draw/label_text.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "base/short_row.hpp"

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

constexpr std::size_t kShortText = 48;

// A text has at most one character per byte.
void scan(std::string_view text, ShortRow<Character, kShortText>& characters) {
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
}

void anchor_on(std::span<StringRect> rects, std::size_t anchor) {
  const Point trans = rects[anchor].trans;
  const Point offset = rects[anchor].offset;
  for (StringRect& rect : rects) {
    rect.trans.x -= trans.x;
    rect.trans.y -= trans.y;
    rect.offset = offset;
  }
}

// Appends the rects of one text to `out`; the text's own rects are the ones
// from the old end on, and only they take part in the anchoring.
void append_string_rects(std::string_view text, double font_size, std::vector<StringRect>& out) {
  ShortRow<Character, kShortText> characters(text.size());
  scan(text, characters);
  std::uint32_t widest = 0;
  for (const Character& c : characters) widest = std::max(widest, kWidths[c.ch]);
  const std::size_t from = out.size();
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
    out.push_back(StringRect{.ch = c.ch,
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
  const std::span<StringRect> rects(out.data() + from, out.size() - from);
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
}

// `align_rects` with the mode of the first `count` rects read by `mode_of`.
template <class ModeOf>
void align_by_modes(std::uint8_t alignment, std::size_t count, ModeOf mode_of,
                    std::span<StringRect> rects) {
  if (rects.empty()) return;
  std::size_t normals = 0;
  std::size_t first_normal = 0;
  std::size_t last_normal = 0;
  for (std::size_t k = 0; k < count; ++k) {
    if (mode_of(k) != TextDrawMode::Normal) continue;
    if (normals++ == 0) first_normal = k;
    last_normal = k;
  }
  if (alignment == 1 || (alignment == 0 && normals == 1)) {
    anchor_on(rects, first_normal);
    return;
  }
  if (alignment == 2) {
    anchor_on(rects, last_normal);
    return;
  }
  // Centred text with no normal character has nothing to centre on: anchor
  // it on its first rect, as the other alignments do.
  if (normals == 0) {
    anchor_on(rects, 0);
    return;
  }
  double x_min = std::numeric_limits<double>::max();
  double x_max = std::numeric_limits<double>::lowest();
  Point mean_offset;
  for (std::size_t k = 0; k < count; ++k) {
    if (mode_of(k) != TextDrawMode::Normal) continue;
    x_min = std::min(x_min, rects[k].trans.x - rects[k].width / 2.0);
    x_max = std::max(x_max, rects[k].trans.x + rects[k].width / 2.0);
    mean_offset.x += rects[k].offset.x;
    mean_offset.y += rects[k].offset.y;
  }
  mean_offset.x /= static_cast<double>(normals);
  mean_offset.y /= static_cast<double>(normals);
  const double shift = (x_max - x_min) / 2.0;
  for (StringRect& rect : rects) {
    rect.trans.x -= shift;
    rect.offset = mean_offset;
  }
}

// Aligns rects by their own modes.
void align_own(std::uint8_t alignment, std::span<StringRect> rects) {
  align_by_modes(
      alignment, rects.size(), [&](std::size_t k) { return rects[k].draw_mode; }, rects);
}

}  // namespace

std::uint32_t character_width(std::uint8_t ch) { return kWidths[ch]; }

std::vector<StringRect> string_rects(std::string_view text, double font_size) {
  std::vector<StringRect> rects;
  rects.reserve(text.size());
  append_string_rects(text, font_size, rects);
  return rects;
}

void align_rects(std::uint8_t alignment, std::span<const TextDrawMode> modes,
                 std::vector<StringRect>& rects) {
  align_by_modes(
      alignment, std::min(rects.size(), modes.size()), [&](std::size_t k) { return modes[k]; },
      rects);
}

std::vector<StringRect> text_rects(std::string_view text, std::uint8_t alignment,
                                   double font_size) {
  std::vector<StringRect> rects = string_rects(text, font_size);
  align_own(alignment, rects);
  return rects;
}

namespace {

bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }

// A stretch of a label: the text from one capital, colon or tag opening to
// the next.
struct Cut {
  std::size_t from = 0;
  std::size_t size = 0;
};

// The pieces of a label, each an element symbol with what hangs on it (a
// leading isotope rides with the first), written one after another into
// `text` (as long as the label) with the end of each piece in `ends`.
struct LabelPieces {
  explicit LabelPieces(std::size_t label_size) : ends(label_size + 1) {}
  std::string_view text;
  ShortRow<std::size_t, kShortText> ends;
};

void cut_into_pieces(std::string_view label, LabelOrientation orientation, char* buffer,
                     LabelPieces& pieces) {
  if (label.starts_with("<lit>")) {
    std::string_view body = label.substr(5);
    const std::size_t close = label.find("</lit>", 5);
    if (close != std::string_view::npos) body = label.substr(5, close - 5);
    pieces.text = body;
    pieces.ends.push_back(body.size());
    return;
  }
  ShortRow<Cut, kShortText> cuts(label.size());
  for (std::size_t k = 0; k < label.size(); ++k) {
    const char c = label[k];
    const bool starts = is_upper(c) || c == ':' ||
                        (c == '<' && k + 1 < label.size() && label[k + 1] == 's');
    if (starts || cuts.size() == 0) cuts.push_back({k, 0});
    ++cuts[cuts.size() - 1].size;
  }
  if (cuts.size() < 2) {
    pieces.text = label;
    if (cuts.size() == 1) pieces.ends.push_back(label.size());
    return;
  }
  const auto text_of = [&](const Cut& cut) { return label.substr(cut.from, cut.size); };
  if (orientation == LabelOrientation::E || orientation == LabelOrientation::S) {
    // A lone charge goes to the end, after any hydrogens.
    for (std::size_t k = 0; k < cuts.size(); ++k) {
      const std::string_view cut = text_of(cuts[k]);
      if (cut != "<sup>+</sup>" && cut != "<sup>-</sup>") continue;
      const Cut charge = cuts[k];
      for (std::size_t j = k; j + 1 < cuts.size(); ++j) cuts[j] = cuts[j + 1];
      cuts[cuts.size() - 1] = charge;
      break;
    }
  }
  std::size_t at = 0;
  bool has_symbol = false;
  for (const Cut& cut : cuts) {
    if (is_upper(label[cut.from])) {
      if (has_symbol) pieces.ends.push_back(at);
      has_symbol = true;
    }
    std::memcpy(buffer + at, label.data() + cut.from, cut.size);
    at += cut.size;
  }
  pieces.ends.push_back(at);
  pieces.text = std::string_view(buffer, at);
}

}  // namespace

std::vector<StringRect> label_rects(std::string_view label, LabelOrientation orientation,
                                    double font_size) {
  ShortRow<char, kShortText> buffer(label.size());
  LabelPieces pieces(label.size());
  cut_into_pieces(label, orientation, buffer.begin(), pieces);
  const std::string_view text = pieces.text;
  const std::size_t count = pieces.ends.size();
  const auto piece = [&](std::size_t k) {
    const std::size_t from = k == 0 ? 0 : pieces.ends[k - 1];
    return text.substr(from, pieces.ends[k] - from);
  };
  std::vector<StringRect> all;
  all.reserve(text.size());
  if (orientation == LabelOrientation::E) {
    append_string_rects(text, font_size, all);
    align_own(1, all);
    return all;
  }
  if (orientation == LabelOrientation::W) {
    ShortRow<char, kShortText> reversed(text.size());
    for (std::size_t k = count; k-- > 0;) {
      for (const char c : piece(k)) reversed.push_back(c);
    }
    append_string_rects(std::string_view(reversed.begin(), reversed.size()), font_size, all);
    align_own(2, all);
    return all;
  }
  double shift = 0.0;
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t from = all.size();
    append_string_rects(piece(k), font_size, all);
    const std::span<StringRect> rects(all.data() + from, all.size() - from);
    align_own(0, rects);
    double tallest = 0.0;
    for (StringRect& rect : rects) {
      rect.y_shift = shift;
      tallest = std::max(tallest, rect.height);
    }
    if (orientation == LabelOrientation::S) shift += 1.1 * tallest;
    if (orientation == LabelOrientation::N) shift -= 1.1 * tallest;
  }
  return all;
}

void adjust_colon_rect(std::string_view label, std::vector<StringRect>& rects) {
  // The colon's place among the characters outside tags.
  std::size_t plain = 0;
  std::optional<std::size_t> colon;
  for (std::size_t k = 0; k < label.size(); ++k) {
    if (label[k] != '<') {
      if (label[k] == ':' && !colon) colon = plain;
      ++plain;
      continue;
    }
    const std::size_t close = label.find('>', k);
    if (close == std::string_view::npos) return;
    k = close;
  }
  if (!colon || *colon >= rects.size()) return;
  const double before = *colon > 0 ? rects[*colon - 1].height : 0.0;
  const double after = *colon + 1 < rects.size() ? rects[*colon + 1].height : 0.0;
  rects[*colon].height = std::min(before, after);
}

namespace {

// Measurements that outlive a drawing, one per slot picked by a hash of the
// text, side and font size, a newer one taking the slot. The passes of every
// drawing measure their labels at the same base font size first, so the
// common labels are found here drawing after drawing.
class LastingMeasurements {
 public:
  const MeasuredLabel* find(std::string_view label, LabelOrientation orientation,
                            std::uint64_t bits, std::size_t slot) const {
    const MeasuredLabel& entry = slots_[slot];
    if (entry.rects.empty() || entry.font_size_bits != bits || entry.orientation != orientation ||
        entry.text != label) {
      return nullptr;
    }
    return &entry;
  }
  void keep(std::string_view label, LabelOrientation orientation, std::uint64_t bits,
            std::size_t slot, const std::vector<StringRect>& rects) {
    MeasuredLabel& entry = slots_[slot];
    entry.text.assign(label);
    entry.font_size_bits = bits;
    entry.orientation = orientation;
    entry.rects.assign(rects.begin(), rects.end());
  }
  static std::size_t slot_of(std::string_view label, LabelOrientation orientation,
                             std::uint64_t bits) {
    std::uint64_t hash = 14695981039346656037ull ^ bits ^ static_cast<std::uint64_t>(orientation);
    for (const char c : label) hash = (hash ^ static_cast<std::uint8_t>(c)) * 1099511628211ull;
    hash ^= hash >> 29;
    return static_cast<std::size_t>(hash % kSlots);
  }

 private:
  static constexpr std::size_t kSlots = 256;
  std::array<MeasuredLabel, kSlots> slots_;
};

}  // namespace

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
  thread_local LastingMeasurements lasting;
  const std::size_t slot = LastingMeasurements::slot_of(label, orientation, bits);
  std::vector<StringRect> rects;
  if (const MeasuredLabel* found = lasting.find(label, orientation, bits, slot)) {
    rects = found->rects;
  } else {
    rects = label_rects(label, orientation, font_size);
    adjust_colon_rect(label, rects);
    // A text without rects is not kept: an empty slot is one without rects.
    if (!rects.empty()) lasting.keep(label, orientation, bits, slot, rects);
  }
  if (measured.size() < kMostKept) {
    measured.push_back(MeasuredLabel{.text = std::string(label),
                                     .font_size_bits = bits,
                                     .orientation = orientation,
                                     .rects = rects});
  }
  return rects;
}

}  // namespace tarvex::draw
