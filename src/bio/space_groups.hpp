// The space-group settings table: every setting with its Hermann-Mauguin
// and Hall symbols, International Tables and CCP4 numbers, change-of-basis
// index and its symmetry operations (integer rotations and translations in
// 1/24 units, identity first, centring-major), and the lookup of a setting
// by the name or number a file gives. The table is data/space_groups.tsv:
// the 530 settings of the International Tables (monoclinic axes and cells,
// orthorhombic permutations, origin choices, hexagonal and rhombohedral
// axes), then the non-standard settings CCP4 numbers and a few centred cells
// in use, with Hall symbols in the Tables' notation and the operations
// derived from them (data/tools/make_space_groups.py, from CCP4's
// syminfo.lib), built into the library and parsed once.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bio/crystal.hpp"

namespace tarvex::bio {

// 24 times the rotation matrix (rows in order) and the translation in
// 1/24 units, in [0, 24).
struct SpaceGroupOp {
  std::array<std::int32_t, 9> rot{};
  std::array<std::int32_t, 3> tran{};
  friend bool operator==(const SpaceGroupOp&, const SpaceGroupOp&) = default;
};

struct SpaceGroup {
  std::string hm;         // "P 1 21 1"
  std::string qualifier;  // the setting: "b", "c1", "-cba", "1ba-c", "H"; empty for the standard one
  char extension = 0;     // '1' or '2' (origin choice), 'H' or 'R', or 0
  std::string hall;
  std::int32_t number = 0;
  std::int32_t ccp4 = 0;  // 0 when the setting has none
  std::uint32_t basis_index = 0;
  std::vector<SpaceGroupOp> operations;
};

std::span<const SpaceGroup> space_group_table();
// The change-of-basis operators the basis indexes name, as x,y,z texts.
std::span<const std::string> space_group_basis_ops();

// The setting a name or number names; `alpha` and `gamma` choose between
// the hexagonal and rhombohedral settings of an R group named by its H form.
const SpaceGroup* find_space_group_by_name(std::string_view name, double alpha = 0.0,
                                           double gamma = 0.0);
// The setting of a crystal record; none without a crystal or a symbol.
const SpaceGroup* find_space_group(const BioCrystalInfo& crystal);

// Each operation as a transform on fractional coordinates.
std::vector<BioTransform> space_group_transforms(const SpaceGroup& group);

// Empties and rebuilds the symmetry images from the crystal's own space
// group (none without one) and the NCS operators that are not given.
void setup_symmetry_images(BioCrystalInfo& crystal, std::span<const BioNcsOperator> ncs_operators);

}  // namespace tarvex::bio
