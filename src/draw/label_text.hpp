// Label text and its measurement. A text is a byte string in which "<sub>"
// and "<sup>" switch the following characters to subscript or superscript
// and "</sub>" or "</sup>" switch back; an atom label may be wrapped in
// "<lit>...</lit>" to stay one piece. Texts are measured with a fixed table
// of Helvetica advance widths, never with a font, so a drawing does not
// depend on the machine: `string_rects` gives one `StringRect` per visible
// character, `align_rects` anchors a text (centred, on its first or on its
// last normal character), `text_rects` does both, and `label_rects` lays an
// atom label out around its element symbol by `LabelOrientation`.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "draw/drawing_model.hpp"

namespace tarvex::draw {

// The advance width of a byte in 1/1000 em.
std::uint32_t character_width(std::uint8_t ch);

std::vector<StringRect> string_rects(std::string_view text, double font_size);

// Alignment 0 centres over the normal characters, 1 anchors on the first
// normal character, 2 on the last. `modes` holds at least one entry per rect.
void align_rects(std::uint8_t alignment, std::span<const TextDrawMode> modes,
                 std::vector<StringRect>& rects);

std::vector<StringRect> text_rects(std::string_view text, std::uint8_t alignment,
                                   double font_size);

std::vector<StringRect> label_rects(std::string_view label, LabelOrientation orientation,
                                    double font_size);

// A colon in a label is drawn no taller than its neighbours.
void adjust_colon_rect(std::string_view label, std::vector<StringRect>& rects);

// `label_rects` then `adjust_colon_rect`, answered from the drawing's
// measured labels when the same text, side and font size came before.
std::vector<StringRect> measured_label_rects(std::vector<MeasuredLabel>& measured,
                                             std::string_view label,
                                             LabelOrientation orientation, double font_size);

}  // namespace tarvex::draw
