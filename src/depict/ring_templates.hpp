// The ring-system template library: drawn pictures of polycyclic (fused,
// bridged, caged) systems and of single rings of 9 to 50 atoms.
//
// The library is text compiled into the module, one template per line: a
// SMARTS pattern of the ring skeleton followed by a CX coordinate block,
//
//   [!#200]1~[!#200]~[!#200]2~[!#200]~[!#200]~1~[!#200&D2]~2 |(0.56,0.77,;...)|
//
// Atoms are "[!#200]" (any atom) or "[!#200&Dn]" (any atom with exactly n
// connections in the molecule: an atom that carries no substituent, drawn
// where a substituent would point into the picture); bonds are "~" (any);
// ring closures are single digits; branches are parenthesised. Coordinates
// are in layout units (bonds 1.5 long), one x,y pair per atom in pattern
// order. Templates are grouped by atom count, each group in table order.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "core/rings/ring_info.hpp"
#include "depict/geometry.hpp"
#include "depict/depict_errors.hpp"

namespace tarvex::depict {

using RingTemplateError = errors::Coordinate2DTemplateError;

// The query graph of one template: generic atoms and bonds in pattern order.
struct TemplateQuery {
  // Per atom the number of connections a matched atom must have, if any.
  std::vector<std::optional<std::uint8_t>> required_degree;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> bonds;
  // Per atom its neighbours, in bond order.
  std::vector<std::vector<std::uint32_t>> neighbours;
  // One point per atom, in atom order.
  std::vector<Point2D> coordinates;

  [[nodiscard]] std::size_t atom_count() const { return required_degree.size(); }
};

struct RingTemplate {
  TemplateQuery query;
  // Rings of the template's own skeleton (symmetrized SSSR).
  core::RingInfo ring_info;
};

// Templates by atom count; each list in table order.
using RingTemplateLibrary = std::map<std::uint64_t, std::vector<RingTemplate>>;

// Parses one table line. A failure is the SMARTS-reader error it stands for.
std::expected<TemplateQuery, smarts::SmartsParseError> parse_template_line(std::string_view line);

// Reads every line of a library text (lines split at LF, a CR before the LF
// dropped); the first bad line fails the whole load with its 0-based index.
std::expected<RingTemplateLibrary, RingTemplateError> load_ring_templates_from_text(
    std::string_view text);

// The library compiled into the module. It is read on the first call and
// kept for the life of the process (it never changes), so the layouts that
// use templates do not each pay for parsing it.
std::expected<const RingTemplateLibrary*, RingTemplateError> load_ring_templates();

}  // namespace tarvex::depict
