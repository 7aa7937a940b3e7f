// The drawing methods of Molecule: to_svg, to_png, write_svg and write_png.
// None of them changes the molecule; a molecule without 2D coordinates is
// drawn from a layout made for the drawing only, and a Ctrl-C during a large
// one raises KeyboardInterrupt (and writes no file).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ops/draw_op.hpp"
#include "python/src/exceptions/exceptions.hpp"
#include "python/src/machinery/call_arguments.hpp"
#include "python/src/machinery/interrupts.hpp"
#include "python/src/machinery/method_table.hpp"
#include "python/src/machinery/path_arguments.hpp"
#include "python/src/machinery/python_helpers.hpp"
#include "python/src/machinery/type_checks.hpp"
#include "python/src/ops/molecule_object.hpp"

namespace tarvex::py {
namespace {

// Used as a template argument, so the format is chosen at compile time and each Python method gets
// its own function.
enum class Image : std::uint8_t { Svg, Png };

struct CanvasSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Converts width before height and stops at the first failure, so when both are bad only width is
// named. Callers answer an empty result with a plain nullptr, so the Python exception has to be
// set by the time this returns.
std::optional<CanvasSize> canvas_size(PyObject* width, PyObject* height) {
  CanvasSize size;
  const auto w = to_u32(width);
  if (!w) {
    note_argument("width");
    return std::nullopt;
  }
  const auto h = to_u32(height);
  if (!h) {
    note_argument("height");
    return std::nullopt;
  }
  size.width = *w;
  size.height = *h;
  return size;
}

// Returns nullptr so that a caller can set the exception and leave in one statement.
PyObject* raise_drawing(const tarvex::Error& error) {
  raise_library_error(error);
  return nullptr;
}

// Binds the arguments, borrows the molecule, converts the size, then draws in memory and returns a
// new Python object: str for SVG, bytes for PNG.
template <Image I>
PyObject* draw_to(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const char* const kNames[] = {"width", "height"};
  // Filled in the order of kNames, so given[0] is width and given[1] is height; change both
  // together.
  PyObject* given[2] = {nullptr, nullptr};
  if (!bind_arguments({I == Image::Svg ? "Molecule.to_svg" : "Molecule.to_png", kNames, 2, 2},
                      args, nargs, kwnames, given)) {
    return nullptr;
  }
  // Held to the end of the function, because the drawing call below reads the molecule in place
  // through a reference.
  SharedBorrow borrow(self, molecule_cell().description());
  if (!borrow.ok()) return nullptr;
  const auto size = canvas_size(given[0], given[1]);
  if (!size) return nullptr;
  // Has to exist before the drawing starts in order to cover it. The interrupt is tested before
  // the result, so an interrupted call never goes on to raise a drawing error or return an image.
  const InterruptWatch watch;
  if constexpr (I == Image::Svg) {
    auto svg = ops::molecule_svg_text(instance_value<ops::Molecule>(self), size->width,
                                      size->height);
    if (watch.interrupted()) return nullptr;
    if (!svg) return raise_drawing(svg.error());
    // The explicit length means the text need not end in a null, and strict decoding raises an
    // exception on malformed UTF-8 instead of replacing it.
    return PyUnicode_DecodeUTF8(svg->data(), static_cast<Py_ssize_t>(svg->size()), "strict");
  } else {
    auto png = ops::molecule_png(instance_value<ops::Molecule>(self), size->width, size->height);
    if (watch.interrupted()) return nullptr;
    if (!png) return raise_drawing(png.error());
    // Python copies the buffer, so the local image may be destroyed on return.
    return PyBytes_FromStringAndSize(reinterpret_cast<const char*>(png->data()),
                                     static_cast<Py_ssize_t>(png->size()));
  }
}

// Follows the same path as draw_to, but the finished image goes to a file and the result is None.
// The write comes last, so a bad argument, an interrupt or a drawing error returns before
// write_drawing_file is reached.
template <Image I>
PyObject* write_to(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const char* const kNames[] = {"path", "width", "height"};
  PyObject* given[3] = {nullptr, nullptr, nullptr};
  if (!bind_arguments({I == Image::Svg ? "Molecule.write_svg" : "Molecule.write_png", kNames, 3, 3},
                      args, nargs, kwnames, given)) {
    return nullptr;
  }
  SharedBorrow borrow(self, molecule_cell().description());
  if (!borrow.ok()) return nullptr;
  const auto path = path_argument(given[0], "path", PathForm::str);
  if (!path) return nullptr;
  const auto size = canvas_size(given[1], given[2]);
  if (!size) return nullptr;
  // Expanded only after both sizes have converted, so a bad width or height is reported ahead of a
  // failed expansion.
  const auto expanded = expand_home(*path);
  if (!expanded) return nullptr;
  const ops::Molecule& molecule = instance_value<ops::Molecule>(self);
  // Outlives the format branches so that one write call serves both: SVG text is moved in, PNG
  // data is copied.
  std::string bytes;
  const InterruptWatch watch;
  if constexpr (I == Image::Svg) {
    auto svg = ops::molecule_svg_text(molecule, size->width, size->height);
    if (watch.interrupted()) return nullptr;
    if (!svg) return raise_drawing(svg.error());
    bytes = std::move(*svg);
  } else {
    auto png = ops::molecule_png(molecule, size->width, size->height);
    if (watch.interrupted()) return nullptr;
    if (!png) return raise_drawing(png.error());
    bytes.assign(png->begin(), png->end());
  }
  auto written = ops::write_drawing_file(expanded->string(), bytes);
  if (!written) return raise_drawing(written.error());
  Py_RETURN_NONE;
}

// CPython reads the part of each docstring before the "--" line as the method's signature, so that
// layout and the parameter names must stay in step with kNames.
const PyMethodDef kDrawingMethods[] = {
    {"to_svg", TARVEX_FASTCALL(draw_to<Image::Svg>),
     "to_svg($self, width, height)\n--\n\nExperimental SVG; required dimensions follow the "
     "current registry."},
    {"to_png", TARVEX_FASTCALL(draw_to<Image::Png>),
     "to_png($self, width, height)\n--\n\nExperimental PNG bytes from the same public drawing "
     "owner."},
    {"write_svg",
     TARVEX_FASTCALL(write_to<Image::Svg>),
     "write_svg($self, path, width, height)\n--\n\nWrite SVG output to the supplied filesystem "
     "path/directory using the selected options. This writes files rather than returning "
     "serialized text."},
    {"write_png",
     TARVEX_FASTCALL(write_to<Image::Png>),
     "write_png($self, path, width, height)\n--\n\nWrite PNG output to the supplied filesystem "
     "path/directory using the selected options. This writes files rather than returning "
     "serialized text."},
};

}  // namespace

// The table has no null entry at its end; the span carries the length, so callers must go by its
// size.
std::span<const PyMethodDef> molecule_drawing_methods() { return kDrawingMethods; }

}  // namespace tarvex::py
