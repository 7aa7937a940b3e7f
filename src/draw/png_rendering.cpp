#include "draw/png_rendering.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#ifdef TARVEX_HAVE_RSVG
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <libdeflate.h>
#include <librsvg/rsvg.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>
#include <png.h>
#include <zlib.h>
#endif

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

// Rows are deflated in blocks of at most this many bytes, each block a raw
// deflate stream of its own (the one deflater reset, not re-created), ended
// on a byte boundary so that the blocks join into one zlib stream. zlib slides
// its window every 32 KiB of input and then rewrites its whole table of match
// positions; on a canvas of mostly white rows that cost as much as the
// compression itself. Blocks short of the first slide avoid it, and run-length
// matching only ever looks one byte back, so the restarts cost almost nothing
// in size.
constexpr std::size_t kBlockBytes = 60 * 1024;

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

// zlib's deflater at its quickest sound settings for drawings: compression
// level 1 with run-length matching only. A drawing is mostly white
// background, runs of equal bytes that run-length matching takes in long
// copies; measured on the drug set, unfiltered rows with run-length matching
// beat the "up" and "sub" filters and zlib's string matching both in time and
// in file size.
// libdeflate's whole-buffer compressor over the drawn rows makes files a
// fifth smaller at its level 1 but costs more time than this deflater at
// every level from 1 to 4: its match finder hashes each byte of the white
// runs that run-length matching skips. libdeflate serves the Adler-32
// checksum of the rows instead, which it computes several times quicker.
struct Deflater {
  z_stream stream{};
  bool ready = false;

  Deflater() = default;
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;
  ~Deflater() {
    if (ready) deflateEnd(&stream);
  }

  bool start() {
    if (!ready) ready = deflateInit2(&stream, 1, Z_DEFLATED, -15, 8, Z_RLE) == Z_OK;
    return ready;
  }
};

// The deflated bytes of a block of all-white rows, with their checksum. A
// reset deflater turns the same rows into the same bytes, so the white bands
// above and below a drawing, half its rows, are deflated once per canvas
// width, band height and flush and copied after that.
struct WhiteBlock {
  std::uint32_t width = 0;
  std::size_t rows = 0;
  int flush = 0;
  uLong adler = 0;
  std::vector<std::uint8_t> bytes;
};

// White blocks kept per thread; more distinct ones start the list afresh.
constexpr std::size_t kWhiteBlocksKept = 256;

// The canvas and the buffers of the thread's last image, kept for the next
// one: a fresh quarter-megabyte canvas per image costs more in page faults
// than the clearing does.
struct Canvas {
  std::unique_ptr<cairo_surface_t, SurfaceFree> surface;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> block;       // one block of filtered rows
  std::vector<std::uint8_t> scratch;     // deflate output before it joins `image_data`
  std::vector<std::uint8_t> image_data;  // the zlib stream of the image
  std::vector<std::uint32_t> row_bits;   // the common bits of each row
  std::vector<WhiteBlock> white_blocks;
  Deflater deflater;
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

// Gives back what a large image left behind.
void release_large_buffers(Canvas& canvas) {
  if (static_cast<std::uint64_t>(canvas.width) * canvas.height > kKeptPixels) {
    canvas.surface.reset();
    canvas.width = 0;
    canvas.height = 0;
  }
  for (std::vector<std::uint8_t>* buffer : {&canvas.block, &canvas.image_data}) {
    if (buffer->capacity() > 4 * kBlockBytes) std::vector<std::uint8_t>().swap(*buffer);
  }
  if (canvas.row_bits.capacity() > kBlockBytes) std::vector<std::uint32_t>().swap(canvas.row_bits);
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
// pixel opaque, so opaque rows (told by their common bits) are swizzled in a
// branch-free loop and the division is left to rows with translucent pixels.
void write_png_row(const std::uint32_t* row, std::uint32_t width, std::uint32_t common,
                   std::uint8_t* out) {
  *out++ = 0;
  if (std::endian::native == std::endian::little && common >> 24 == 0xff) {
    for (std::uint32_t x = 0; x < width; ++x) {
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

// Deflates the block (`flush` Z_SYNC_FLUSH between blocks, Z_FINISH for the
// last) onto the end of the image data.
bool deflate_block(Canvas& canvas, std::size_t length, int flush) {
  z_stream& stream = canvas.deflater.stream;
  if (deflateReset(&stream) != Z_OK) return false;
  stream.next_in = canvas.block.data();
  stream.avail_in = static_cast<uInt>(length);
  for (;;) {
    stream.next_out = canvas.scratch.data();
    stream.avail_out = static_cast<uInt>(canvas.scratch.size());
    const int status = deflate(&stream, flush);
    if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) return false;
    const std::size_t made = canvas.scratch.size() - stream.avail_out;
    canvas.image_data.insert(canvas.image_data.end(), canvas.scratch.data(),
                             canvas.scratch.data() + made);
    if (flush == Z_FINISH ? status == Z_STREAM_END
                          : stream.avail_in == 0 && stream.avail_out != 0) {
      return true;
    }
    if (made == 0) return false;  // no progress with room to write: never loop on it
  }
}

// The deflated white block of the size, made on first use.
const WhiteBlock* white_block(Canvas& canvas, std::uint32_t width, std::size_t rows, int flush) {
  for (const WhiteBlock& kept : canvas.white_blocks) {
    if (kept.width == width && kept.rows == rows && kept.flush == flush) return &kept;
  }
  if (canvas.white_blocks.size() >= kWhiteBlocksKept) canvas.white_blocks.clear();
  const std::size_t row_bytes = 1 + static_cast<std::size_t>(width) * 4;
  const std::size_t length = rows * row_bytes;
  std::memset(canvas.block.data(), 0xff, length);
  for (std::size_t k = 0; k < rows; ++k) canvas.block[k * row_bytes] = 0;  // filter: none
  const std::size_t start = canvas.image_data.size();
  if (!deflate_block(canvas, length, flush)) return nullptr;
  WhiteBlock made{width, rows, flush, libdeflate_adler32(1, canvas.block.data(), length),
                  {canvas.image_data.begin() + static_cast<std::ptrdiff_t>(start),
                   canvas.image_data.end()}};
  canvas.image_data.resize(start);
  return &canvas.white_blocks.emplace_back(std::move(made));
}

// The image data of the surface as one zlib stream: the two-byte header,
// the deflate blocks, each a run of white rows or of drawn rows, and the
// Adler-32 checksum of the filtered rows.
bool deflate_image(cairo_surface_t* surface, std::uint32_t width, std::uint32_t height,
                   Canvas& canvas) {
  if (!canvas.deflater.start()) return false;
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const auto stride = static_cast<std::size_t>(cairo_image_surface_get_stride(surface));
  const auto row_at = [&](std::size_t y) {
    return reinterpret_cast<const std::uint32_t*>(data + y * stride);
  };
  const std::size_t row_bytes = 1 + static_cast<std::size_t>(width) * 4;
  const std::size_t block_rows =
      std::min<std::size_t>(height, std::max<std::size_t>(1, kBlockBytes / row_bytes));
  const bool reuse_white = static_cast<std::uint64_t>(width) * height <= kKeptPixels;
  canvas.block.resize(block_rows * row_bytes);
  canvas.scratch.resize(kBlockBytes);
  canvas.row_bits.resize(height);
  for (std::size_t y = 0; y < height; ++y) canvas.row_bits[y] = common_bits(row_at(y), width);
  const auto is_white = [&](std::size_t y) { return canvas.row_bits[y] == 0xffffffffU; };
  canvas.image_data.clear();
  canvas.image_data.push_back(0x78);  // deflate with a 32 KiB window
  canvas.image_data.push_back(0x01);  // fastest compression, no dictionary
  uLong adler = adler32(0, nullptr, 0);
  for (std::size_t first = 0; first < height;) {
    const bool white = is_white(first);
    std::size_t rows = 1;
    while (rows < block_rows && first + rows < height && is_white(first + rows) == white) ++rows;
    const int flush = first + rows == height ? Z_FINISH : Z_SYNC_FLUSH;
    const std::size_t length = rows * row_bytes;
    if (white && reuse_white) {
      const WhiteBlock* block = white_block(canvas, width, rows, flush);
      if (block == nullptr) return false;
      canvas.image_data.insert(canvas.image_data.end(), block->bytes.begin(), block->bytes.end());
      adler = adler32_combine(adler, block->adler, static_cast<z_off_t>(length));
    } else {
      for (std::size_t k = 0; k < rows; ++k) {
        write_png_row(row_at(first + k), width, canvas.row_bits[first + k],
                      canvas.block.data() + k * row_bytes);
      }
      adler = libdeflate_adler32(static_cast<std::uint32_t>(adler), canvas.block.data(), length);
      if (!deflate_block(canvas, length, flush)) return false;
    }
    first += rows;
  }
  for (int shift = 24; shift >= 0; shift -= 8) {
    canvas.image_data.push_back(static_cast<std::uint8_t>(adler >> shift));
  }
  return true;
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

std::expected<std::vector<std::uint8_t>, DrawingError> encode_png(cairo_surface_t* surface,
                                                                 std::uint32_t width,
                                                                 std::uint32_t height,
                                                                 Canvas& canvas) {
  if (!deflate_image(surface, width, height, canvas)) {
    const char* text = canvas.deflater.stream.msg;
    return std::unexpected(encode_error("Compression", text != nullptr ? text : "deflate failed"));
  }
  std::vector<std::uint8_t> out;
  out.reserve(canvas.last_size + 1024);
  if (auto written = frame_png(width, height, canvas.image_data, out); !written) {
    return std::unexpected(std::move(written.error()));
  }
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
  const std::string document = renderer_document(*svg);
  GError* error = nullptr;
  std::unique_ptr<RsvgHandle, GObjectFree> handle(rsvg_handle_new_from_data(
      reinterpret_cast<const guint8*>(document.data()), document.size(), &error));
  if (!handle) {
    std::string text = error != nullptr ? error->message : "unknown error";
    if (error != nullptr) g_error_free(error);
    return std::unexpected(DrawingError(DrawingError::SvgParse{renderer_error("ParsingFailed", text)}));
  }
  thread_local Canvas canvas;
  struct GiveBackLarge {
    Canvas& canvas;
    ~GiveBackLarge() { release_large_buffers(canvas); }
  } give_back{canvas};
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
  return encode_png(surface, width, height, canvas);
#else
  return std::unexpected(DrawingError(DrawingError::SvgParse{errors::SvgParseError(
      "SvgParseError", "Unavailable", "PNG rendering is not part of this build")}));
#endif
}

}  // namespace tarvex::draw
