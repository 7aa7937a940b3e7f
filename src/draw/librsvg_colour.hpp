// An opaque colour set as librsvg sets the paint of an element: each channel
// a single-precision fraction of 255, widened to double. Painting that lifts
// elements out of librsvg's hands sets its colours so, for the same pixels.
#pragma once

#ifdef TARVEX_HAVE_RSVG

#include <cairo.h>

#include <array>
#include <cstdint>

namespace tarvex::draw {

inline void set_librsvg_colour(cairo_t* context, const std::array<std::uint8_t, 3>& rgb) {
  const auto channel = [](std::uint8_t value) {
    return static_cast<double>(static_cast<float>(value) / 255.0F);
  };
  cairo_set_source_rgba(context, channel(rgb[0]), channel(rgb[1]), channel(rgb[2]), 1.0);
}

}  // namespace tarvex::draw

#endif
