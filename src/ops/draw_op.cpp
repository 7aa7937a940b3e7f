/*
 * Turns a molecule into an SVG text or a PNG image and writes finished bytes to a file. Both
 * drawing functions gather the molecule's blocks, cached rings and cached valences into one input
 * of borrowed pointers and pass it to the drawing library. The file writer knows nothing of
 * molecules: it takes bytes that are already made.
 */
#include "ops/draw_op.hpp"

#include <optional>

#include "base/output_files.hpp"
#include "errors/platform_errors.hpp"
#include "errors/utf8_check.hpp"
#include "ops/substruct_op.hpp"

namespace tarvex::ops {
namespace {

// Owns the valence rows that the drawing input points at. The caller declares it before building
// the input and keeps it until the draw call returns, or the pointer would dangle.
struct InputParts {
  std::optional<core::ValenceRows> valences;
};

draw::DrawingInput drawing_input(const Molecule& molecule, InputParts& parts) {
  const DerivedCache& derived = molecule.derived();
  // The validity bit and the filled slot are both required. If either is absent the input carries
  // a null valence pointer.
  if ((derived.validity & 0x04) != 0 && derived.valence_cache) {
    core::ValenceRows rows;
    rows.explicit_valence.assign(derived.valence_cache->explicit_valence.begin(),
                                 derived.valence_cache->explicit_valence.end());
    rows.implicit_hydrogens.assign(derived.valence_cache->implicit_hydrogens.begin(),
                                   derived.valence_cache->implicit_hydrogens.end());
    parts.valences = std::move(rows);
  }
  return draw::DrawingInput{.topology = molecule.topology(),
                            .coordinates = molecule.coordinates(),
                            .properties = molecule.properties(),
                            .valences = parts.valences ? &*parts.valences : nullptr,
                            .ring_info = cached_ring_info(molecule)};
}

}  // namespace

std::expected<std::string, errors::DrawingError> molecule_svg_text(const Molecule& molecule,
                                                                   std::uint32_t width,
                                                                   std::uint32_t height) {
  InputParts parts;
  auto svg = draw::draw_molecule_svg(drawing_input(molecule, parts), width, height, true);
  if (!svg) return std::unexpected(std::move(svg.error()));
  // Text taken from molecule properties can bring in bytes that are not UTF-8, so the whole
  // document is checked before it is returned as text.
  if (auto bad = errors::first_utf8_problem(*svg)) {
    return std::unexpected(errors::DrawingError(errors::DrawingError::SvgTextProjection{*bad}));
  }
  return svg;
}

std::expected<std::vector<std::uint8_t>, errors::DrawingError> molecule_png(
    const Molecule& molecule, std::uint32_t width, std::uint32_t height) {
  InputParts parts;
  return draw::render_svg_to_png(drawing_input(molecule, parts), width, height);
}

std::expected<void, errors::DrawingWriteError> write_drawing_file(const std::string& path,
                                                                  std::string_view bytes) {
  if (auto written = write_whole_file(path, bytes); !written) {
    return std::unexpected(
        errors::DrawingWriteError::Io{path, errors::io_error_from_write(written.error())});
  }
  return {};
}

}  // namespace tarvex::ops
