// The adapter view: the flat copy of one molecule on which both InChI roads
// work, and the toolkit callbacks that run the library's own chemistry on it.
//
// A view holds plain integer rows (atoms, bonds), at most one conformer and
// per-atom neighbour lists in bond order. The records of the InChI library
// are filled from it and read into it. Chemistry the conversions need
// (valences, CIP ranks, stereo perception, sanitization, hydrogen removal) is
// done by callbacks: each rebuilds a topology from the view, runs the
// molecule library on it and writes the results back. A callback changes the
// view only when it succeeds; its failure is a ToolkitException.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/elements/valence.hpp"
#include "core/rings/ring_info.hpp"
#include "inchi/inchi_error.hpp"
#include "model/coordinates.hpp"
#include "model/topology.hpp"

namespace tarvex::inchi {

// Chiral tag, bond direction and bond stereo codes of the view (the model's
// codes as bytes).
inline constexpr std::uint8_t kChiralCw = 1;
inline constexpr std::uint8_t kChiralCcw = 2;
inline constexpr std::uint8_t kDirectionNone = 0;
inline constexpr std::uint8_t kBeginWedge = 1;
inline constexpr std::uint8_t kBeginDash = 2;
inline constexpr std::uint8_t kEndDownRight = 3;
inline constexpr std::uint8_t kEndUpRight = 4;
inline constexpr std::uint8_t kEitherDouble = 5;
inline constexpr std::uint8_t kUnknownDirection = 6;
inline constexpr std::uint8_t kStereoNone = 0;
inline constexpr std::uint8_t kStereoAny = 1;
inline constexpr std::uint8_t kStereoZ = 2;
inline constexpr std::uint8_t kStereoE = 3;
inline constexpr std::uint8_t kStereoCis = 4;
inline constexpr std::uint8_t kStereoTrans = 5;
inline constexpr std::uint8_t kBondUnspecified = 0;
inline constexpr std::uint8_t kBondSingle = 1;
inline constexpr std::uint8_t kBondDouble = 2;
inline constexpr std::uint8_t kBondTriple = 3;
inline constexpr std::uint8_t kBondAromatic = 12;
// The dative kinds: one-electron, two-electron, and the two drawn directions.
inline constexpr std::uint8_t kBondDativeOne = 16;
inline constexpr std::uint8_t kBondDativeRight = 19;

struct AdapterAtom {
  std::optional<std::uint32_t> cip_rank;
  std::optional<std::int32_t> explicit_valence;
  std::optional<std::int32_t> implicit_valence;  // the implicit hydrogen count
  std::uint32_t atomic_number = 0;
  std::int32_t formal_charge = 0;
  std::uint32_t explicit_h_count = 0;
  std::uint32_t isotope = 0;  // 0: none
  std::uint32_t radical_electrons = 0;
  bool is_aromatic = false;
  bool no_implicit = false;
  std::uint8_t chiral_tag = 0;
  friend bool operator==(const AdapterAtom&, const AdapterAtom&) = default;
};

struct AdapterBond {
  std::vector<std::uint32_t> stereo_atoms;
  std::uint32_t begin = 0;
  std::uint32_t end = 0;
  bool is_aromatic = false;
  std::uint8_t direction = kDirectionNone;
  std::uint8_t stereo = kStereoNone;
  std::uint8_t bond_type = kBondUnspecified;
  friend bool operator==(const AdapterBond&, const AdapterBond&) = default;
};

struct AdapterNeighbour {
  std::uint32_t atom = 0;
  std::uint32_t bond = 0;
  friend bool operator==(const AdapterNeighbour&, const AdapterNeighbour&) = default;
};

using AdapterConformer = std::vector<std::array<double, 3>>;
using NeighbourLists = std::vector<std::vector<AdapterNeighbour>>;

struct AdapterView {
  std::vector<AdapterAtom> atoms;
  std::vector<AdapterBond> bonds;
  std::vector<AdapterConformer> conformers;  // zero or one
  // Per atom, (neighbour, bond) in bond order.
  NeighbourLists neighbours;
};

// What the ring-perceiving callbacks leave for later ones on the same view.
struct ToolkitState {
  std::optional<core::RingInfo> rings;
  std::optional<model::TopologyBlock> perceived;
};

// The view of a molecule's topology with its primary conformer (a 2D one
// gets z = 0) and, when given, its valence rows. Fails with a text: mixed
// conformers without their order, an index beyond 32 bits, a bond end past
// the atoms (the rendering of an AdapterGraphError).
std::expected<AdapterView, std::string> build_adapter_view(
    const model::TopologyBlock& topology, const model::CoordinateBlock& coordinates,
    const core::ValenceRows* valences);

// The topology rows of the view (its conformer is not part of a topology).
std::expected<model::TopologyBlock, ToolkitException> adapter_view_to_topology(
    const AdapterView& view);

// Atoms, bonds and neighbour lists rebuilt from `topology` and `valences`;
// the conformer stays.
std::expected<void, ToolkitException> refresh_adapter_view(AdapterView& view,
                                                           const model::TopologyBlock& topology,
                                                           const core::ValenceRows* valences);

// Both valence lists when every atom has both values set.
std::optional<core::ValenceRows> adapter_valence_cache(std::span<const AdapterAtom> atoms);

// Appends a bond: its index is the current bond count; both neighbour lists
// get their entry. Both ends must be atoms of the view.
void add_adapter_bond(AdapterView& view, AdapterBond bond);

// The bond of the first entry of `a`'s list whose neighbour is `b`.
std::optional<std::uint32_t> bond_between(const NeighbourLists& neighbours, std::uint32_t a,
                                          std::uint32_t b);

// 0 to 118 as a byte; else "invalid atomic number: {z}".
std::expected<std::uint8_t, ToolkitException> check_atomic_number(std::uint32_t z);

// Stored plus implicit hydrogens of one atom.
std::expected<std::uint32_t, ToolkitException> adapter_total_hydrogens(
    std::span<const AdapterAtom> atoms, std::uint32_t atom);

// ---- callbacks ----------------------------------------------------------------------

// Explicit valence and implicit hydrogen count of every atom.
std::expected<void, ToolkitException> compute_adapter_valences(AdapterView& view);

// Legacy CIP ranks, stored on the atoms and returned; needs the valences.
std::expected<std::vector<std::uint32_t>, ToolkitException> compute_adapter_cip_ranks(
    AdapterView& view);

// Legacy stereo perception in clean mode; keeps the perceived topology and
// the ring information in `state`.
std::expected<void, ToolkitException> assign_adapter_stereochemistry(AdapterView& view,
                                                                     ToolkitState& state);

// Every sanitize operation; failure is a "MolSanitizeException".
std::expected<void, ToolkitException> sanitize_adapter_view(AdapterView& view,
                                                            ToolkitState& state);

// Hydrogen removal with the default settings (which sanitize the result).
std::expected<void, ToolkitException> remove_adapter_hydrogens(AdapterView& view,
                                                               ToolkitState& state);

}  // namespace tarvex::inchi
