#include "depict/embedded_fragment.hpp"

namespace tarvex::depict {

EmbeddedFragment empty_fragment(const model::TopologyBlock& topology,
                                const core::RingInfo& ring_info, RankCache* ranks) {
  EmbeddedFragment fragment;
  fragment.topology = &topology;
  fragment.ring_info = &ring_info;
  fragment.ranks = ranks;
  return fragment;
}

void mirror_atom(EmbeddedAtom& atom, Point2D a, Point2D b) { mirror_atom(atom, LineMirror(a, b)); }

void mirror_atom(EmbeddedAtom& atom, const LineMirror& mirror) {
  const Point2D tip = atom.position + atom.normal;
  atom.position = mirror(atom.position);
  atom.normal = mirror(tip) - atom.position;
  atom.clockwise = !atom.clockwise;
}

void transform_fragment(EmbeddedFragment& fragment, const Transform2D& transform) {
  for (auto& [index, atom] : fragment.atoms) {
    const Point2D tip = atom.position + atom.normal;
    atom.position = transform.apply(atom.position);
    atom.normal = transform.apply(tip) - atom.position;
  }
}

void mirror_fragment(EmbeddedFragment& fragment, Point2D p, Point2D q) {
  const LineMirror mirror(p, q);
  for (auto& [index, atom] : fragment.atoms) mirror_atom(atom, mirror);
}

std::expected<EmbeddedAtom*, DepictError> embedded(EmbeddedFragment& fragment,
                                                   std::uint64_t atom) {
  const auto found = fragment.atoms.find(atom);
  if (found == fragment.atoms.end()) return std::unexpected(atom_not_embedded(atom));
  return &found->second;
}

std::expected<const EmbeddedAtom*, DepictError> embedded(const EmbeddedFragment& fragment,
                                                         std::uint64_t atom) {
  const auto found = fragment.atoms.find(atom);
  if (found == fragment.atoms.end()) return std::unexpected(atom_not_embedded(atom));
  return &found->second;
}

DepictError atom_not_embedded(std::uint64_t atom) {
  return DepictError(DepictError::AtomNotEmbedded{atom});
}

DepictError atom_out_of_range(std::uint64_t atom, std::uint64_t atom_count) {
  return DepictError(DepictError::AtomIndexOutOfRange{atom, atom_count});
}

}  // namespace tarvex::depict
