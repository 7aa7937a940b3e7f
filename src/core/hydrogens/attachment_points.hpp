// Expanding molfile attachment points: each atom marked as an R-group or
// fragment attachment point ("molAttachPoint") gains one or two dummy atoms
// bonded to it and placed where a hydrogen would go.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "errors/hydrogen_errors.hpp"
#include "model/coordinates.hpp"
#include "model/query.hpp"
#include "model/topology.hpp"

namespace tarvex::core {

// The atom property that marks an attachment point, and the one that tells a
// dummy which attachment value it was made for.
inline constexpr std::string_view mol_attach_point_key = "molAttachPoint";
inline constexpr std::string_view from_attachment_point_key = "_fromAttchpt";

// The valences of one dummy, in creation order.
struct AttachmentValence {
  std::uint64_t dummy = 0;
  std::int32_t explicit_valence = 0;
  std::int32_t implicit_hydrogens = 0;
  friend bool operator==(const AttachmentValence&, const AttachmentValence&) = default;
};

// A value other than -1, 1 and 2: not expanded.
struct InvalidAttachmentValue {
  std::uint64_t atom = 0;
  std::int32_t value = 0;
  friend bool operator==(const InvalidAttachmentValue&, const InvalidAttachmentValue&) = default;
};

struct AttachmentExpansion {
  model::TopologyBlock topology;
  model::CoordinateBlock coordinates;
  std::vector<AttachmentValence> valences;
  // In atom order.
  std::vector<InvalidAttachmentValue> invalid;
  // Rebuilt for the expanded topology when query rows were given.
  std::optional<model::QueryState> query;
};

// Value -1 gives two dummies (values 1 and 2), 1 and 2 one each; an atom
// without a value is left alone. `values` holds one entry per atom.
std::expected<AttachmentExpansion, errors::AttachmentError> expand_attachment_points(
    model::TopologyBlock topology, model::CoordinateBlock coordinates,
    const model::QueryState* query, std::span<const std::optional<std::int32_t>> values);

// The warning a caller prints for a value that was not expanded.
std::string invalid_attachment_message(const InvalidAttachmentValue& invalid);

}  // namespace tarvex::core
