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
  std::vector<std::uint8_t> idat;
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

// The image data as one zlib stream of a single fixed-Huffman deflate block.
// Drawings are mostly flat colour: a scanline equal to the one above is one
// copy of it, a run of equal pixels one copy at distance 4, every other byte
// a literal. That is several times quicker than zlib's fastest level on
// these images, at files a few times larger.
class ScanlineDeflater {
 public:
  explicit ScanlineDeflater(std::vector<std::uint8_t>& out) : out_(out) {
    out_.clear();
    out_.push_back(0x78);  // deflate, 32 KiB window
    out_.push_back(0x01);
    bits(1, 1);  // final block
    bits(1, 2);  // fixed Huffman codes
  }

  void scanline(const std::uint8_t* row, const std::uint8_t* above, std::size_t bytes) {
    adler_ = adler32(adler_, &kNoFilter, 1);
    adler_ = adler32(adler_, row, static_cast<uInt>(bytes));
    if (above != nullptr && std::memcmp(row, above, bytes) == 0) {
      copy(bytes + 1, bytes + 1);
      return;
    }
    literal(0);
    std::size_t x = 0;
    while (x < bytes) {
      for (std::size_t k = 0; k < 4; ++k) literal(row[x + k]);
      std::size_t run = x + 4;
      while (run < bytes && std::memcmp(row + run, row + x, 4) == 0) run += 4;
      if (run > x + 4) copy(run - x - 4, 4);
      x = run;
    }
  }

  void finish() {
    code(0, 7);  // end of block
    if (filled_ > 0) out_.push_back(static_cast<std::uint8_t>(buffer_));
    for (const int shift : {24, 16, 8, 0}) out_.push_back(static_cast<std::uint8_t>(adler_ >> shift));
  }

 private:
  static constexpr std::uint8_t kNoFilter = 0;

  void bits(std::uint32_t value, int count) {
    buffer_ |= value << filled_;
    filled_ += count;
    while (filled_ >= 8) {
      out_.push_back(static_cast<std::uint8_t>(buffer_));
      buffer_ >>= 8;
      filled_ -= 8;
    }
  }
  // Huffman codes go most significant bit first.
  void code(std::uint32_t value, int length) {
    std::uint32_t reversed = 0;
    for (int k = 0; k < length; ++k) reversed |= ((value >> k) & 1U) << (length - 1 - k);
    bits(reversed, length);
  }
  void literal(std::uint8_t byte) {
    if (byte < 144) {
      code(0x30 + byte, 8);
    } else {
      code(0x190 + (byte - 144), 9);
    }
  }
  void length_symbol(std::uint32_t symbol) {
    if (symbol < 280) {
      code(symbol - 256, 7);
    } else {
      code(0xc0 + (symbol - 280), 8);
    }
  }
  // Copies of `length` bytes from `distance` back, in pieces of at most 256
  // bytes so that every piece is at least 3 long.
  void copy(std::size_t length, std::size_t distance) {
    while (length > 0) {
      std::size_t piece = std::min<std::size_t>(length, 256);
      if (length - piece > 0 && length - piece < 3) piece -= 3;
      one_copy(static_cast<std::uint32_t>(piece), static_cast<std::uint32_t>(distance));
      length -= piece;
    }
  }
  void one_copy(std::uint32_t length, std::uint32_t distance) {
    static constexpr std::uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11, 13,
                                                      15, 17, 19, 23, 27, 31, 35, 43, 51, 59,
                                                      67, 83, 99, 115, 131, 163, 195, 227, 258};
    static constexpr std::uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    static constexpr std::uint16_t kDistanceBase[30] = {
        1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
        193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
    static constexpr std::uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,
                                                        4, 4, 5, 5, 6, 6, 7, 7,  8,  8,
                                                        9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
    std::uint32_t l = 28;
    while (kLengthBase[l] > length) --l;
    length_symbol(257 + l);
    if (kLengthExtra[l] > 0) bits(length - kLengthBase[l], kLengthExtra[l]);
    std::uint32_t d = 29;
    while (kDistanceBase[d] > distance) --d;
    code(d, 5);
    if (kDistanceExtra[d] > 0) bits(distance - kDistanceBase[d], kDistanceExtra[d]);
  }

  std::vector<std::uint8_t>& out_;
  std::uint32_t buffer_ = 0;
  int filled_ = 0;
  uLong adler_ = adler32(0L, Z_NULL, 0);
};

// Signature, header and chunks are libpng's; the image data is deflated
// above. A copy of a whole scanline needs it within the 32 KiB window.
std::expected<std::vector<std::uint8_t>, DrawingError> encode_png(
    const std::vector<std::uint8_t>& rgba, std::uint32_t width, std::uint32_t height,
    Canvas& canvas) {
  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  ScanlineDeflater deflater(canvas.idat);
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* row = rgba.data() + y * stride;
    const bool near_enough = stride + 1 <= 32768;
    deflater.scanline(row, y > 0 && near_enough ? row - stride : nullptr, stride);
  }
  deflater.finish();
  PngFailure failure;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, png_failed, png_warned);
  if (png == nullptr) {
    return std::unexpected(DrawingError(DrawingError::PngEncode{
        errors::PngEncodeError("PngEncodeError", "Allocation", "cannot create the PNG writer")}));
  }
  png_infop info = png_create_info_struct(png);
  std::vector<std::uint8_t> out;
  out.reserve(canvas.idat.size() + 64);
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    return std::unexpected(DrawingError(
        DrawingError::PngEncode{errors::PngEncodeError("PngEncodeError", "Format", failure.text)}));
  }
  png_set_write_fn(png, &out, append_png_bytes, nullptr);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_chunk(png, reinterpret_cast<png_const_bytep>("IDAT"), canvas.idat.data(),
                  canvas.idat.size());
  png_write_chunk(png, reinterpret_cast<png_const_bytep>("IEND"), nullptr, 0);
  png_destroy_write_struct(&png, &info);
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
