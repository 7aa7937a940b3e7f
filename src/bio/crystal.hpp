// The crystal of a structure: its unit cell with the orthogonalization and
// fractionalization matrices derived from it (or given by the file), the
// Hermann-Mauguin symbol as read, and the symmetry images the space group
// and the non-crystallographic operators generate, with the nearest-image
// search over them.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bio/records.hpp"
#include "bio/structure_errors.hpp"

namespace tarvex::bio {

struct BioCrystalCell {
  double a = 1.0, b = 1.0, c = 1.0;
  double alpha = 90.0, beta = 90.0, gamma = 90.0;
  friend bool operator==(const BioCrystalCell&, const BioCrystalCell&) = default;
};

struct BioCrystalInfo {
  BioCrystalCell cell;
  std::optional<std::string> space_group_hm;
  std::string z_pdb;
  BioTransform orthogonal;  // fractional to Cartesian
  BioTransform fractional;  // Cartesian to fractional
  double volume = 1.0;
  Vector3 reciprocal_lengths{1.0, 1.0, 1.0};
  Vector3 reciprocal_cosines{0.0, 0.0, 0.0};
  bool explicit_matrices = false;
  std::int16_t cs_count = 0;
  // On fractional coordinates: the `cs_count` crystallographic operations
  // other than the identity, then the images the NCS operators add.
  std::vector<BioTransform> symmetry_images;

  // Not the placeholder cell 1 1 1 of files without a crystal.
  [[nodiscard]] bool is_crystal() const;
};

// Sets the six parameters and, unless the file gave its own matrices, the
// derived matrices. A gamma of 0 changes nothing; a zero sine of an angle
// fails with ImpossibleCrystalAngle (the parameters then stay set).
std::expected<void, errors::BioStructureError> set_unit_cell(BioCrystalInfo& crystal, double a,
                                                             double b, double c, double alpha,
                                                             double beta, double gamma);
void set_space_group_hm(BioCrystalInfo& crystal, std::string name);
// Replaces Z only with a non-empty text.
void set_z_pdb(BioCrystalInfo& crystal, std::string z);
// Adopts a fractional transform read from the file unless it only restates
// the derived one at lower precision or belongs to a placeholder cell.
void set_fractionalization_matrix(BioCrystalInfo& crystal, const BioTransform& fractional);

// Empties and rebuilds the symmetry images from the space group of
// `space_group_operations` (every operation of the group, identity first)
// and the NCS operators that are not given.
void setup_symmetry_images(BioCrystalInfo& crystal, std::span<const BioTransform> space_group_operations,
                           std::span<const BioNcsOperator> ncs_operators);

struct NearestImage {
  double distance_squared = 0.0;
  std::array<std::int32_t, 3> box{0, 0, 0};
  std::uint32_t image_index = 0;  // 0 the identity, n + 1 symmetry image n
};

NearestImage find_nearest_image(const BioCrystalInfo& crystal, const Vector3& reference,
                                const Vector3& position, BioAsu asu);

}  // namespace tarvex::bio
