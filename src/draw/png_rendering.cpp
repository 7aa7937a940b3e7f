#include "draw/png_rendering.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#ifdef TARVEX_HAVE_RSVG
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <libdeflate.h>
#include <librsvg/rsvg.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>
#include <png.h>
#endif

#include "draw/lifted_painting.hpp"
#include "draw/png_deflate.hpp"
#include "draw/renderer_svg.hpp"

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

// Rows are filtered and deflated in bands of about this many bytes, each
// band after the first led by the last row of the band before it, which its
// copies may reach back to.
constexpr std::size_t kBandBytes = 256 * 1024;

// The largest piece of the zlib stream one IDAT chunk carries.
constexpr std::size_t kIdatBytes = 1 << 20;

// Canvases up to this many pixels (16 MiB) stay with the thread for its next
// image; larger ones are given back as soon as their image is encoded, so a
// thread that once drew a poster does not hold its memory for good.
constexpr std::uint64_t kKeptPixels = 1 << 22;

struct PngFailure {
  std::string text;
};

void append_png_bytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  bool grown = true;
  try {
    out->insert(out->end(), data, data + length);
  } catch (const std::bad_alloc&) {
    grown = false;  // no exception may cross libpng's frames
  }
  if (!grown) png_error(png, "cannot grow the PNG buffer");
}

void png_failed(png_structp png, png_const_charp message) {
  static_cast<PngFailure*>(png_get_error_ptr(png))->text = message;
  png_longjmp(png, 1);
}

void png_warned(png_structp, png_const_charp) {}

DrawingError encode_error(std::string kind, std::string text) {
  return DrawingError(DrawingError::PngEncode{
      errors::PngEncodeError("PngEncodeError", std::move(kind), std::move(text))});
}

// The image data is deflated by `deflate_rows`, made for drawings (copies of
// the pixel before and of the pixel above): measured on the drug set it makes
// files of about the size zlib's run-length matching at level 1 makes, at a
// fraction of its cost. libdeflate serves the Adler-32 checksum of the rows,
// which it computes several times quicker than zlib.

// The canvas and the buffers of the thread's last image, kept for the next
// one: a fresh quarter-megabyte canvas per image costs more in page faults
// than the clearing does.
struct Canvas {
  std::unique_ptr<cairo_surface_t, SurfaceFree> surface;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> band;        // one band of filtered rows
  std::vector<std::uint8_t> image_data;  // the zlib stream of the image
  std::size_t last_size = 0;  // bytes of the last image, to size the next
};

// A surface of the size cleared to transparent, or to opaque white (all
// bits set, premultiplied or not), or null when cairo cannot make one.
cairo_surface_t* cleared_surface(Canvas& canvas, std::uint32_t width, std::uint32_t height,
                                 bool white) {
  if (!canvas.surface || canvas.width != width || canvas.height != height) {
    canvas.surface.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width),
                                                    static_cast<int>(height)));
    canvas.width = width;
    canvas.height = height;
    if (cairo_surface_status(canvas.surface.get()) != CAIRO_STATUS_SUCCESS) {
      canvas.surface.reset();
      return nullptr;
    }
    if (!white) return canvas.surface.get();  // cairo clears a new surface
  }
  cairo_surface_flush(canvas.surface.get());
  std::memset(cairo_image_surface_get_data(canvas.surface.get()), white ? 0xff : 0,
              static_cast<std::size_t>(cairo_image_surface_get_stride(canvas.surface.get())) *
                  height);
  cairo_surface_mark_dirty(canvas.surface.get());
  return canvas.surface.get();
}

// Gives back what a large image left behind.
void release_large_buffers(Canvas& canvas) {
  if (static_cast<std::uint64_t>(canvas.width) * canvas.height > kKeptPixels) {
    canvas.surface.reset();
    canvas.width = 0;
    canvas.height = 0;
  }
  for (std::vector<std::uint8_t>* buffer : {&canvas.band, &canvas.image_data}) {
    if (buffer->capacity() > 4 * kBandBytes) std::vector<std::uint8_t>().swap(*buffer);
  }
}

// Premultiplied to straight alpha: a fully opaque pixel is left as it is,
// any other channel value c becomes c / (alpha / 255) + 0.5, clamped and
// truncated.
void write_straight_pixel(std::uint32_t pixel, std::uint8_t* out) {
  const std::uint32_t a = pixel >> 24;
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
  out[0] = static_cast<std::uint8_t>(channel[0]);
  out[1] = static_cast<std::uint8_t>(channel[1]);
  out[2] = static_cast<std::uint8_t>(channel[2]);
  out[3] = static_cast<std::uint8_t>(a);
}

// The bits every pixel of the row has: all of them for a row of opaque
// white, as half the rows of a drawing are; the alpha bits for an opaque row.
std::uint32_t common_bits(const std::uint32_t* row, std::uint32_t width) {
  std::uint32_t common = 0xffffffffU;
  for (std::uint32_t x = 0; x < width; ++x) common &= row[x];  // vectorised
  return common;
}

// One row of premultiplied native-endian ARGB words as a PNG row: the filter
// byte 0 (none), then straight RGBA bytes. The background makes nearly every
// pixel opaque, so opaque rows (told by their common bits) are swizzled
// without division, rows of opaque white (half the rows of a drawing) are
// filled at once, and the division is left to rows with translucent pixels.
void write_png_row(const std::uint32_t* row, std::uint32_t width, std::uint32_t common,
                   std::uint8_t* out) {
  *out++ = 0;
  if (common == 0xffffffffU) {
    std::memset(out, 0xff, 4 * static_cast<std::size_t>(width));
    return;
  }
  if (std::endian::native == std::endian::little && common >> 24 == 0xff) {
    std::uint32_t x = 0;
#if defined(__SSE2__)
    const __m128i alpha_green = _mm_set1_epi32(static_cast<int>(0xff00ff00U));
    const __m128i low = _mm_set1_epi32(0xff);
    for (; x + 4 <= width; x += 4) {
      const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
      const __m128i red = _mm_and_si128(_mm_srli_epi32(pixels, 16), low);
      const __m128i blue = _mm_slli_epi32(_mm_and_si128(pixels, low), 16);
      const __m128i rgba =
          _mm_or_si128(_mm_and_si128(pixels, alpha_green), _mm_or_si128(red, blue));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * static_cast<std::size_t>(x)), rgba);
    }
#endif
    for (; x < width; ++x) {
      // 0xAARRGGBB to the bytes R, G, B, A in memory.
      const std::uint32_t pixel = row[x];
      const std::uint32_t rgba =
          (pixel & 0xff00ff00U) | ((pixel >> 16) & 0xffU) | ((pixel & 0xffU) << 16);
      std::memcpy(out + 4 * static_cast<std::size_t>(x), &rgba, 4);
    }
    return;
  }
  for (std::uint32_t x = 0; x < width; ++x) {
    write_straight_pixel(row[x], out + 4 * static_cast<std::size_t>(x));
  }
}

// The image data of the surface as one zlib stream: the two-byte header,
// the deflate blocks of the filtered rows and their Adler-32 checksum.
void deflate_image(cairo_surface_t* surface, std::uint32_t width, std::uint32_t height,
                   Canvas& canvas) {
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const auto stride = static_cast<std::size_t>(cairo_image_surface_get_stride(surface));
  const std::size_t row_bytes = 1 + static_cast<std::size_t>(width) * 4;
  const std::size_t band_rows =
      std::min<std::size_t>(height, std::max<std::size_t>(1, kBandBytes / row_bytes));
  canvas.band.resize((band_rows + 1) * row_bytes);
  canvas.image_data.clear();
  canvas.image_data.push_back(0x78);  // deflate with a 32 KiB window
  canvas.image_data.push_back(0x01);  // fastest compression, no dictionary
  std::uint32_t adler = 1;
  DeflateBits bits;
  std::size_t last_row = 0;  // where the band's last row lies
  for (std::size_t first = 0; first < height; first += band_rows) {
    const std::size_t rows = std::min<std::size_t>(band_rows, height - first);
    // The band after the first starts with the row before it, sent already.
    const std::size_t start = first == 0 ? 0 : row_bytes;
    if (first != 0) {
      std::memmove(canvas.band.data(), canvas.band.data() + last_row, row_bytes);
    }
    std::uint8_t* const out = canvas.band.data() + start;
    for (std::size_t k = 0; k < rows; ++k) {
      const auto* row = reinterpret_cast<const std::uint32_t*>(data + (first + k) * stride);
      write_png_row(row, width, common_bits(row, width), out + k * row_bytes);
    }
    adler = libdeflate_adler32(adler, out, rows * row_bytes);
    last_row = start + (rows - 1) * row_bytes;
    deflate_rows(std::span<const std::uint8_t>(canvas.band.data(), start + rows * row_bytes),
                 start, row_bytes, first + rows == height, bits, canvas.image_data);
  }
  for (int shift = 24; shift >= 0; shift -= 8) {
    canvas.image_data.push_back(static_cast<std::uint8_t>(adler >> shift));
  }
}

// The PNG file: signature, header, the image data in IDAT chunks and the end
// chunk, framed and checksummed by libpng.
std::expected<void, DrawingError> frame_png(std::uint32_t width, std::uint32_t height,
                                            const std::vector<std::uint8_t>& image_data,
                                            std::vector<std::uint8_t>& out) {
  static constexpr png_byte kIdat[5] = {'I', 'D', 'A', 'T', '\0'};
  static constexpr png_byte kIend[5] = {'I', 'E', 'N', 'D', '\0'};
  PngFailure failure;
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, png_failed, png_warned);
  if (png == nullptr) {
    return std::unexpected(encode_error("Allocation", "cannot create the PNG writer"));
  }
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    return std::unexpected(encode_error("Format", failure.text));
  }
  if (info == nullptr) png_error(png, "cannot create the PNG header");
  png_set_write_fn(png, &out, append_png_bytes, nullptr);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (std::size_t at = 0; at < image_data.size(); at += kIdatBytes) {
    png_write_chunk(png, kIdat, image_data.data() + at,
                    std::min(kIdatBytes, image_data.size() - at));
  }
  png_write_chunk(png, kIend, nullptr, 0);
  png_destroy_write_struct(&png, &info);
  return {};
}

// Parses the document and paints it onto the context.
std::expected<void, DrawingError> paint_document(const std::string& document, cairo_t* context,
                                                 const RsvgRectangle& viewport) {
  GError* error = nullptr;
  std::unique_ptr<RsvgHandle, GObjectFree> handle(rsvg_handle_new_from_data(
      reinterpret_cast<const guint8*>(document.data()), document.size(), &error));
  if (!handle) {
    std::string text = error != nullptr ? error->message : "unknown error";
    if (error != nullptr) g_error_free(error);
    return std::unexpected(DrawingError(DrawingError::SvgParse{renderer_error("ParsingFailed", text)}));
  }
  if (!rsvg_handle_render_document(handle.get(), context, &viewport, &error)) {
    std::string text = error != nullptr ? error->message : "unknown error";
    if (error != nullptr) g_error_free(error);
    return std::unexpected(DrawingError(DrawingError::SvgParse{renderer_error("RenderFailed", text)}));
  }
  return {};
}

// Paints the layers in order onto the context.
std::expected<void, DrawingError> paint_layers(const RendererLayers& layers, cairo_t* context,
                                               std::uint32_t width, std::uint32_t height) {
  const RsvgRectangle viewport{0.0, 0.0, static_cast<double>(width), static_cast<double>(height)};
  for (const RendererLayer& layer : layers.layers) {
    if (!layer.document.empty()) {
      if (auto painted = paint_document(layer.document, context, viewport); !painted) {
        return painted;
      }
    }
    if (!layer.paths.empty() || !layer.glyphs.empty()) {
      cairo_identity_matrix(context);
      cairo_new_path(context);
      paint_lifted_paths(context, layer.paths);
      paint_label_glyphs(context, layer.glyphs);
    }
  }
  return {};
}

std::expected<std::vector<std::uint8_t>, DrawingError> encode_png(cairo_surface_t* surface,
                                                                 std::uint32_t width,
                                                                 std::uint32_t height,
                                                                 Canvas& canvas) {
  deflate_image(surface, width, height, canvas);
  std::vector<std::uint8_t> out;
  out.reserve(canvas.last_size + 1024);
  if (auto written = frame_png(width, height, canvas.image_data, out); !written) {
    return std::unexpected(std::move(written.error()));
  }
  canvas.last_size = out.size();
  return out;
}

#endif

#ifndef TARVEX_HAVE_RSVG
DrawingError unavailable() {
  return DrawingError(DrawingError::SvgParse{errors::SvgParseError(
      "SvgParseError", "Unavailable", "PNG rendering is not part of this build")});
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
  const RendererLayers layers = renderer_layers(*svg);
  thread_local Canvas canvas;
  struct GiveBackLarge {
    Canvas& canvas;
    ~GiveBackLarge() { release_large_buffers(canvas); }
  } give_back{canvas};
  cairo_surface_t* surface = cleared_surface(canvas, width, height, layers.white_canvas);
  if (surface == nullptr) {
    return std::unexpected(DrawingError(DrawingError::PixmapAllocation{width, height}));
  }
  std::unique_ptr<cairo_t, ContextFree> context(cairo_create(surface));
  if (auto painted = paint_layers(layers, context.get(), width, height); !painted) {
    return std::unexpected(std::move(painted.error()));
  }
  context.reset();
  return encode_png(surface, width, height, canvas);
#else
  return std::unexpected(unavailable());
#endif
}

std::expected<std::vector<std::uint32_t>, DrawingError> svg_canvas_pixels(
    std::string_view svg, std::uint32_t width, std::uint32_t height, SvgPainting painting) {
#ifdef TARVEX_HAVE_RSVG
  if (width == 0 || height == 0 || width > 536'870'911 ||
      static_cast<std::uint64_t>(width) * height > kMaxPixels) {
    return std::unexpected(DrawingError(DrawingError::PixmapAllocation{width, height}));
  }
  use_private_fonts();
  RendererLayers layers;
  if (painting == SvgPainting::layered) {
    layers = renderer_layers(svg);
  } else {
    layers.layers.push_back({renderer_document(svg), {}, {}});
  }
  std::unique_ptr<cairo_surface_t, SurfaceFree> surface(cairo_image_surface_create(
      CAIRO_FORMAT_ARGB32, static_cast<int>(width), static_cast<int>(height)));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    return std::unexpected(DrawingError(DrawingError::PixmapAllocation{width, height}));
  }
  const auto stride = static_cast<std::size_t>(cairo_image_surface_get_stride(surface.get()));
  if (layers.white_canvas) {
    std::memset(cairo_image_surface_get_data(surface.get()), 0xff, stride * height);
    cairo_surface_mark_dirty(surface.get());
  }
  std::unique_ptr<cairo_t, ContextFree> context(cairo_create(surface.get()));
  if (auto painted = paint_layers(layers, context.get(), width, height); !painted) {
    return std::unexpected(std::move(painted.error()));
  }
  context.reset();
  cairo_surface_flush(surface.get());
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
  const unsigned char* data = cairo_image_surface_get_data(surface.get());
  for (std::uint32_t y = 0; y < height; ++y) {
    std::memcpy(pixels.data() + static_cast<std::size_t>(y) * width, data + y * stride,
                4 * static_cast<std::size_t>(width));
  }
  return pixels;
#else
  (void)svg, (void)width, (void)height, (void)painting;
  return std::unexpected(unavailable());
#endif
}

}  // namespace tarvex::draw
