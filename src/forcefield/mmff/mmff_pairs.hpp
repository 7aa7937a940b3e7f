// The non-bonded pairs of an MMFF94 force field as the geometry moves:
// every pair of atoms three or more bonds apart (the 1-4 pairs flagged),
// within one fragment when interfragment interactions are ignored, with a
// van der Waals part when both atoms' types have a row and an electrostatic
// part when both carry a charge. The builder takes the pairs within the
// non-bonded threshold at the coordinates it is given; the list then
// follows the coordinates it is evaluated at (see forcefield/pair_search.hpp),
// so that a pair that comes within the threshold during a minimisation is
// counted from then on, whatever the geometry the field was built at.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "forcefield/mmff/mmff_params.hpp"
#include "forcefield/mmff/mmff_properties.hpp"
#include "forcefield/mmff/mmff_terms.hpp"
#include "forcefield/pair_search.hpp"

namespace tarvex::forcefield {

// What the pairs of one typed molecule are made from, shared by every copy
// of its force field.
struct MmffPairSource {
  std::uint32_t atoms = 0;
  bool ignore_interfragment = true;
  std::vector<std::uint64_t> fragment;  // per atom, when interfragment pairs are left out
  NearAtoms near;                       // the atoms one to three bonds away
  // Per atom, the index of its type among the molecule's types with a van
  // der Waals row, or -1 (no row, or no van der Waals term).
  std::vector<std::int32_t> vdw_class;
  std::uint32_t classes = 0;
  // R* and epsilon of every pair of classes, the first atom's row first
  // (the combination rule is symmetric, its rounding not quite).
  std::vector<double> class_r_star;
  std::vector<double> class_epsilon;
  std::vector<double> charge;          // per atom
  std::vector<std::uint8_t> charged;   // per atom: an electrostatic term and |q| >= 1e-10
  double dielectric_constant = 1.0;
  std::uint8_t dielectric_model = 1;
  // Whether any pair of atoms can take a term at some geometry: a list
  // without one has nothing to follow.
  bool any_pair = false;
};

// The buffered 14-7 R* and epsilon of two types' rows (Halgren's
// combination rules, with the donor-acceptor scaling).
void mmff_combine_vdw_rows(const MmffVdw& a, const MmffVdw& b, const MmffVdwConstants& k, double& r_star,
                           double& epsilon);

// The source of a typed molecule's pairs; `vdw` is the van der Waals table
// (null when the term is off). The molecule's topology and its atom records
// must hold the same atoms.
std::shared_ptr<const MmffPairSource> mmff_pair_source(const MmffMolProperties& mol, const MmffVdwTable* vdw,
                                                       bool ignore_interfragment);

// Replaces the pairs of `terms` by those of `source` at most `radius` apart
// at `xyz` (x, y, z per atom), in the builder's order: by first atom, then
// by second. Returns whether no two atoms lie farther apart than `radius`,
// so that the list holds every pair whatever the atoms do.
bool mmff_collect_pairs(const MmffPairSource& source, std::span<const double> xyz, double radius,
                        MmffNonbondedTerms& terms);

}  // namespace tarvex::forcefield
