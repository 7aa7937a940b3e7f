#include "ops/draw_op.hpp"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>

#include "ops/substruct_op.hpp"

namespace tarvex::ops {
namespace {

// Where the bytes stop being UTF-8, as the decoder reports it.
std::optional<errors::Utf8Error> first_utf8_problem(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) {
      length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
      length = 3;
      if (lead == 0xe0) low = 0xa0;
      if (lead == 0xed) high = 0x9f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
      length = 4;
      if (lead == 0xf0) low = 0x90;
      if (lead == 0xf4) high = 0x8f;
    }
    if (length == 0) return errors::Utf8Error::InvalidSequence{i, 1};
    for (std::size_t k = 1; k < length; ++k) {
      if (i + k >= bytes.size()) return errors::Utf8Error::Incomplete{i};
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      const unsigned char min = k == 1 ? low : 0x80;
      const unsigned char max = k == 1 ? high : 0xbf;
      if (next < min || next > max) {
        return errors::Utf8Error::InvalidSequence{i, static_cast<std::uint8_t>(k)};
      }
    }
    i += length;
  }
  return std::nullopt;
}

struct InputParts {
  std::optional<core::ValenceRows> valences;
};

draw::DrawingInput drawing_input(const Molecule& molecule, InputParts& parts) {
  const DerivedCache& derived = molecule.derived();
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
  if (auto bad = first_utf8_problem(*svg)) {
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
  const auto closer = [](std::FILE* f) { std::fclose(f); };
  std::unique_ptr<std::FILE, decltype(closer)> file(std::fopen(path.c_str(), "wb"), closer);
  if (!file) {
    return std::unexpected(errors::DrawingWriteError::Io{path, errors::io_error_from_errno(errno)});
  }
  if (std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size() ||
      std::fflush(file.get()) != 0) {
    return std::unexpected(errors::DrawingWriteError::Io{path, errors::io_error_from_errno(errno)});
  }
  return {};
}

}  // namespace tarvex::ops
