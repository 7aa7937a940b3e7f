// UFF at centres whose rough geometry the reader tags as
// trigonal-bipyramidal: a four-coordinate phosphorus or sulfur keeps its
// torsions and its angle terms, so the energy follows the coordinates
// without a jump where the tag appears.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/elements/valence.hpp"
#include "core/rings/ring_finding.hpp"
#include "forcefield/forcefield.hpp"
#include "forcefield_support.hpp"

namespace tarvex::forcefield {
namespace {

struct UffScanPoint {
  bool tagged = false;
  std::size_t torsions = 0;
  std::size_t angles = 0;
  double energy = 0.0;
};

UffScanPoint uff_scan_point(bool sulfur, double angle) {
  testing::TaggedMolecule molecule = testing::read_tagged_molblock(testing::oxoacid_molblock(sulfur, angle));
  UffScanPoint out;
  out.tagged = molecule.topology.atoms[0].body.chiral_tag == model::ChiralTag::TrigonalBipyramidal;
  const core::RingInfo rings = *core::new_sssr_ring_info(core::ring_graph_view(molecule.topology));
  const core::ValenceRows valences = *core::assign_valences_strict(molecule.topology);
  auto field = setup_uff_force_field(molecule.topology, 0, points_over(molecule.xyz),
                                     UffDerivedFacts{valences.explicit_valence, valences.implicit_hydrogens},
                                     rings, valences, 10.0, true);
  EXPECT_TRUE(field.has_value()) << field.error().message();
  if (!field) return out;
  if (const auto* list = testing::distorted_list<UffTermList<UffTorsion>>(*field)) out.torsions = list->terms.size();
  if (const auto* list = testing::distorted_list<UffTermList<UffAngleBend>>(*field)) out.angles = list->terms.size();
  auto ready = force_field_initialize(std::move(*field));
  EXPECT_TRUE(ready.has_value());
  if (ready) out.energy = *force_field_calc_energy(*ready);
  return out;
}

// Scanned in tenths of a degree across the angle where the reader starts to
// tag the centre, the term lists keep their sizes and the energy climbs by
// nearly the same step each tenth (about 0.45 kcal/mol; the coordinates'
// four decimals move a step by a few hundredths); the tag alone used to drop
// the torsions of the centre and shift the energy by 0.3 (H3PO4) and 2.2
// (H2SO4) kcal/mol.
TEST(UffDistortedCentres, OxoacidEnergyIsContinuousAcrossTheGeometryTag) {
  for (const bool sulfur : {false, true}) {
    SCOPED_TRACE(sulfur ? "H2SO4" : "H3PO4");
    std::vector<UffScanPoint> scan;
    for (int step = 0; step <= 30; ++step) scan.push_back(uff_scan_point(sulfur, 153.0 + 0.1 * step));
    // The scan crosses the tag: the reader keeps it, the force field ignores it.
    EXPECT_FALSE(scan.front().tagged);
    EXPECT_TRUE(scan.back().tagged);
    // Each hydrogen against the three other oxygens.
    EXPECT_EQ(scan.front().torsions, sulfur ? 6u : 9u);
    for (std::size_t k = 0; k < scan.size(); ++k) {
      const double angle = 153.0 + 0.1 * static_cast<double>(k);
      EXPECT_EQ(scan[k].torsions, scan.front().torsions) << angle;
      EXPECT_EQ(scan[k].angles, scan.front().angles) << angle;
      if (k >= 2) {
        const double bend = scan[k].energy - 2.0 * scan[k - 1].energy + scan[k - 2].energy;
        EXPECT_LT(std::abs(bend), 0.1) << angle;
      }
    }
  }
}

}  // namespace
}  // namespace tarvex::forcefield
