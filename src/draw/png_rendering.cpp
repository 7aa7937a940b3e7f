#include "draw/png_rendering.hpp"

#include <cmath>
#include <cstring>
#include <algorithm>
#include <memory>
#include <mutex>
#include <string>

#ifdef TARVEX_HAVE_RSVG
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <librsvg/rsvg.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>
#include <png.h>
#include <zlib.h>
#endif

namespace tarvex::draw {
namespace {

using errors::DrawingError;

constexpr std::uint64_t kMaxPixels = 268'435'456;

#ifdef TARVEX_HAVE_RSVG

errors::SvgParseError renderer_error(std::string_view kind, std::string text) {
  return errors::SvgParseError("SvgParseError", std::string(kind), std::move(text));
}

// The one font configuration of the process: only the Noto Sans face, with
// the generic families resolved to it.
FcConfig* font_config() {
  static FcConfig* config = [] {
    FcConfig* made = FcConfigCreate();
    const std::string xml =
        "<?xml version='1.0'?><!DOCTYPE fontconfig SYSTEM 'fonts.dtd'><fontconfig>"
        "<alias binding='same'><family>sans-serif</family><prefer><family>Noto "
        "Sans</family></prefer></alias>"
        "<alias binding='same'><family>sans</family><prefer><family>Noto "
        "Sans</family></prefer></alias>"
        "</fontconfig>";
    FcConfigParseAndLoadFromMemory(made, reinterpret_cast<const FcChar8*>(xml.c_str()), FcFalse);
    FcConfigAppFontAddFile(made, reinterpret_cast<const FcChar8*>(TARVEX_NOTO_SANS_PATH));
    FcConfigBuildFonts(made);
    return made;
  }();
  return config;
}

// Pango keeps one default font map per thread; each rendering thread gets
// one that sees only the private configuration.
void use_private_fonts() {
  thread_local bool done = false;
  if (done) return;
  PangoFontMap* map = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
  pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(map), font_config());
  pango_cairo_font_map_set_default(PANGO_CAIRO_FONT_MAP(map));
  g_object_unref(map);
  done = true;
}

struct GObjectFree {
  void operator()(gpointer object) const { g_object_unref(object); }
};
struct SurfaceFree {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextFree {
  void operator()(cairo_t* context) const { cairo_destroy(context); }
};

void append_png_bytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

struct PngFailure {
  std::string text;
};

void png_failed(png_structp png, png_const_charp message) {
  static_cast<PngFailure*>(png_get_error_ptr(png))->text = message;
  png_longjmp(png, 1);
}

void png_warned(png_structp, png_const_charp) {}

// The canvas and the byte rows of the thread's last image, kept for the
// next one of the same size: a fresh quarter-megabyte buffer per image costs
// more in page faults than the clearing does.
struct Canvas {
  std::unique_ptr<cairo_surface_t, SurfaceFree> surface;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
  std::vector<png_bytep> rows;
  std::size_t last_size = 0;  // bytes of the last image, to size the next
};

// A cleared (transparent) surface of the size, or null when cairo cannot
// make one.
cairo_surface_t* cleared_surface(Canvas& canvas, std::uint32_t width, std::uint32_t height) {
  if (!canvas.surface || canvas.width != width || canvas.height != height) {
    canvas.surface.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width),
                                                    static_cast<int>(height)));
    canvas.width = width;
    canvas.height = height;
    if (cairo_surface_status(canvas.surface.get()) != CAIRO_STATUS_SUCCESS) {
      canvas.surface.reset();
      return nullptr;
    }
    return canvas.surface.get();
  }
  cairo_surface_flush(canvas.surface.get());
  std::memset(cairo_image_surface_get_data(canvas.surface.get()), 0,
              static_cast<std::size_t>(cairo_image_surface_get_stride(canvas.surface.get())) *
                  height);
  cairo_surface_mark_dirty(canvas.surface.get());
  return canvas.surface.get();
}

// Premultiplied native-endian ARGB words to straight RGBA bytes.
void straight_rgba(cairo_surface_t* surface, std::uint32_t width, std::uint32_t height,
                   std::vector<std::uint8_t>& rgba) {
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  rgba.resize(static_cast<std::size_t>(width) * height * 4);
  for (std::uint32_t y = 0; y < height; ++y) {
    const auto* row =
        reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
    std::uint8_t* out = rgba.data() + static_cast<std::size_t>(y) * width * 4;
    // Most rows of a drawing are background only: opaque white stays as it is.
    if (std::all_of(row, row + width, [](std::uint32_t pixel) { return pixel == 0xffffffffU; })) {
      std::memset(out, 0xff, static_cast<std::size_t>(width) * 4);
      continue;
    }
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::uint32_t pixel = row[x];
      const std::uint32_t a = pixel >> 24;
      if (a == 255) {
        out[4 * x] = static_cast<std::uint8_t>(pixel >> 16);
        out[4 * x + 1] = static_cast<std::uint8_t>(pixel >> 8);
        out[4 * x + 2] = static_cast<std::uint8_t>(pixel);
        out[4 * x + 3] = 255;
        continue;
      }
      std::uint32_t channel[3] = {(pixel >> 16) & 0xff, (pixel >> 8) & 0xff, pixel & 0xff};
      if (a != 255) {
        for (std::uint32_t& c : channel) {
          if (a == 0) {
            c = 0;
            continue;
          }
          const double value = static_cast<double>(c) / (static_cast<double>(a) / 255.0) + 0.5;
          c = static_cast<std::uint32_t>(std::clamp(value, 0.0, 255.0));
        }
      }
      out[4 * x] = static_cast<std::uint8_t>(channel[0]);
      out[4 * x + 1] = static_cast<std::uint8_t>(channel[1]);
      out[4 * x + 2] = static_cast<std::uint8_t>(channel[2]);
      out[4 * x + 3] = static_cast<std::uint8_t>(a);
    }
  }
}

// The image through libpng and zlib at their quickest sound settings for
// drawings: compression level 1 with run-length matching only, and rows left
// unfiltered. A drawing is mostly white background, a run of equal bytes that
// run-length matching takes in long copies; measured on the drug set,
// unfiltered rows with run-length matching beat the "up" and "sub" filters
// and zlib's string matching both in time and in file size.
std::expected<std::vector<std::uint8_t>, DrawingError> encode_png(
    const std::vector<std::uint8_t>& rgba, std::uint32_t width, std::uint32_t height,
    Canvas& canvas) {
  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  canvas.rows.resize(height);
  for (std::uint32_t y = 0; y < height; ++y) {
    // libpng takes row pointers to non-const bytes but only reads them.
    canvas.rows[y] = const_cast<png_bytep>(rgba.data() + y * stride);
  }
  PngFailure failure;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, png_failed, png_warned);
  if (png == nullptr) {
    return std::unexpected(DrawingError(DrawingError::PngEncode{
        errors::PngEncodeError("PngEncodeError", "Allocation", "cannot create the PNG writer")}));
  }
  png_infop info = png_create_info_struct(png);
  std::vector<std::uint8_t> out;
  out.reserve(canvas.last_size + 1024);
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    return std::unexpected(DrawingError(
        DrawingError::PngEncode{errors::PngEncodeError("PngEncodeError", "Format", failure.text)}));
  }
  if (info == nullptr) png_error(png, "cannot create the PNG header");
  png_set_write_fn(png, &out, append_png_bytes, nullptr);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 1);
  png_set_compression_strategy(png, Z_RLE);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_write_info(png, info);
  png_write_image(png, canvas.rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  canvas.last_size = out.size();
  return out;
}

#endif

}  // namespace

std::expected<std::vector<std::uint8_t>, DrawingError> render_svg_to_png(
    const DrawingInput& input, std::uint32_t width, std::uint32_t height) {
  auto svg = draw_molecule_svg(input, width, height, false);
  if (!svg) return std::unexpected(std::move(svg.error()));
#ifdef TARVEX_HAVE_RSVG
  if (width > 536'870'911 || static_cast<std::uint64_t>(width) * height > kMaxPixels) {
    return std::unexpected(DrawingError(DrawingError::PixmapAllocation{width, height}));
  }
  use_private_fonts();
  GError* error = nullptr;
  std::unique_ptr<RsvgHandle, GObjectFree> handle(rsvg_handle_new_from_data(
      reinterpret_cast<const guint8*>(svg->data()), svg->size(), &error));
  if (!handle) {
    std::string text = error != nullptr ? error->message : "unknown error";
    if (error != nullptr) g_error_free(error);
    return std::unexpected(DrawingError(DrawingError::SvgParse{renderer_error("ParsingFailed", text)}));
  }
  thread_local Canvas canvas;
  cairo_surface_t* surface = cleared_surface(canvas, width, height);
  if (surface == nullptr) {
    return std::unexpected(DrawingError(DrawingError::PixmapAllocation{width, height}));
  }
  std::unique_ptr<cairo_t, ContextFree> context(cairo_create(surface));
  const RsvgRectangle viewport{0.0, 0.0, static_cast<double>(width), static_cast<double>(height)};
  if (!rsvg_handle_render_document(handle.get(), context.get(), &viewport, &error)) {
    std::string text = error != nullptr ? error->message : "unknown error";
    if (error != nullptr) g_error_free(error);
    return std::unexpected(DrawingError(DrawingError::SvgParse{renderer_error("RenderFailed", text)}));
  }
  context.reset();
  straight_rgba(surface, width, height, canvas.rgba);
  return encode_png(canvas.rgba, width, height, canvas);
#else
  return std::unexpected(DrawingError(DrawingError::SvgParse{errors::SvgParseError(
      "SvgParseError", "Unavailable", "PNG rendering is not part of this build")}));
#endif
}

}  // namespace tarvex::draw
