// Potential stereo records: one per atom or bond that could carry stereo.
//
// A record names the atom or bond, the neighbours that define its sense
// (atoms in ascending index order; for a bond two slots per end, an empty
// slot where an end has one other neighbour), its kind, whether it is
// specified, unspecified or explicitly unknown, the sense of a specified
// feature and, for non-tetrahedral centres, the chiral permutation. The
// sense of a tetrahedral centre is stated relative to the ascending neighbour
// order, that of a double bond as cis or trans of the first slot of each end.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "errors/stereo_assignment_errors.hpp"
#include "model/topology.hpp"

namespace tarvex::core {

struct PotentialStereoParams {
  // Strip stereo annotations that cannot be stereogenic and return the
  // cleaned topology.
  bool clean = false;
  // Also report atoms and bonds whose stereo is possible but unspecified.
  bool flag_possible = true;
  // Also test square-planar, trigonal-bipyramidal and octahedral centres.
  bool allow_nontetrahedral = true;
  friend bool operator==(const PotentialStereoParams&, const PotentialStereoParams&) = default;
};

enum class PotentialStereoCenterKind : std::uint8_t { Atom = 0, Bond = 1 };

struct PotentialStereoCenter {
  PotentialStereoCenterKind kind = PotentialStereoCenterKind::Atom;
  std::uint64_t index = 0;
  friend bool operator==(const PotentialStereoCenter&, const PotentialStereoCenter&) = default;
};

enum class PotentialStereoSpecified : std::uint8_t { Unspecified = 0, Specified = 1, Unknown = 2 };

enum class PotentialStereoType : std::uint8_t {
  AtomTetrahedral = 0,
  AtomSquarePlanar = 1,
  AtomTrigonalBipyramidal = 2,
  AtomOctahedral = 3,
  BondDouble = 4,
  BondCumuleneEven = 5,  // never produced here
  BondAtropisomer = 6,
};

enum class PotentialStereoDescriptor : std::uint8_t {
  None = 0,
  TetrahedralClockwise = 1,
  TetrahedralCounterclockwise = 2,
  BondCis = 3,
  BondTrans = 4,
  BondAtropCw = 5,
  BondAtropCcw = 6,
};

// A controlling-atom slot: an atom index, or empty.
using ControllingSlot = std::optional<std::uint64_t>;

struct PotentialStereoInfo {
  PotentialStereoCenter centered_on;
  std::vector<ControllingSlot> controlling_atoms;
  std::uint32_t permutation = 0;
  PotentialStereoSpecified specified = PotentialStereoSpecified::Unspecified;
  PotentialStereoType stereo_type = PotentialStereoType::AtomTetrahedral;
  PotentialStereoDescriptor descriptor = PotentialStereoDescriptor::None;
  friend bool operator==(const PotentialStereoInfo&, const PotentialStereoInfo&) = default;
};

// The record of a candidate atom: its neighbours in ascending order; unknown
// when the atom or an incident bond is marked wavy or unknown; specified for
// a CW/CCW tag (the sense re-expressed for the ascending order); for a
// non-tetrahedral candidate (with `allow_nontetrahedral`) its geometry and
// permutation (0 = unknown); otherwise unspecified.
std::expected<PotentialStereoInfo, errors::PotentialStereoError> atom_potential_stereo_info(
    const model::TopologyBlock& topology, std::span<const std::int32_t> implicit_hydrogens,
    std::uint64_t atom, bool allow_nontetrahedral);

// The record of a candidate double bond (or of a single bond carrying
// atropisomer stereo): four slots, two per end.
std::expected<PotentialStereoInfo, errors::PotentialStereoError> bond_potential_stereo_info(
    const model::TopologyBlock& topology, std::uint64_t bond);

}  // namespace tarvex::core
