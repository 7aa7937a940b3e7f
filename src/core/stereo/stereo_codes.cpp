/*
 * Translates stored stereo, bond and hybridization codes to the names Python shows and back, and
 * derives a few facts from chiral tags and property keys. Each name table is indexed by the
 * numeric code of its enum, so naming a value is one array access and finding a value is a scan
 * whose position becomes the code. The public overloads only pair an enum with its table. Nothing
 * here keeps state.
 */
#include "core/stereo/stereo_codes.hpp"

#include <array>
#include <cstddef>

namespace tarvex::core {

namespace {

constexpr std::string_view kInvalid = "<invalid>";

// Position is the stored code, so the order must follow the enum: CHI_SQUAREPLANAR stands at 6,
// the code from which non_tetrahedral_ligand_count gets 6 - 2 = 4.
constexpr std::array<std::string_view, 9> kChiralTagNames{
    "CHI_UNSPECIFIED",  "CHI_TETRAHEDRAL_CW",      "CHI_TETRAHEDRAL_CCW",
    "CHI_OTHER",        "CHI_TETRAHEDRAL",         "CHI_ALLENE",
    "CHI_SQUAREPLANAR", "CHI_TRIGONALBIPYRAMIDAL", "CHI_OCTAHEDRAL"};

constexpr std::array<std::string_view, 8> kBondStereoNames{
    "STEREONONE", "STEREOANY",   "STEREOZ",       "STEREOE",
    "STEREOCIS",  "STEREOTRANS", "STEREOATROPCW", "STEREOATROPCCW"};

constexpr std::array<std::string_view, 7> kBondDirectionNames{
    "NONE", "BEGINWEDGE", "BEGINDASH", "ENDDOWNRIGHT", "ENDUPRIGHT", "EITHERDOUBLE", "UNKNOWN"};

// The code is a position, not a multiplicity: ONEANDAHALF is 7, AROMATIC is 12, and ZERO is 21
// while 0 means UNSPECIFIED.
constexpr std::array<std::string_view, 22> kBondOrderNames{
    "UNSPECIFIED", "SINGLE",      "DOUBLE",      "TRIPLE",        "QUADRUPLE",    "QUINTUPLE",
    "HEXTUPLE",    "ONEANDAHALF", "TWOANDAHALF", "THREEANDAHALF", "FOURANDAHALF", "FIVEANDAHALF",
    "AROMATIC",    "IONIC",       "HYDROGEN",    "THREECENTER",   "DATIVEONE",    "DATIVE",
    "DATIVEL",     "DATIVER",     "OTHER",       "ZERO"};

constexpr std::array<std::string_view, 9> kHybridizationNames{
    "UNSPECIFIED", "S", "SP", "SP2", "SP3", "SP2D", "SP3D", "SP3D2", "OTHER"};

template <class Enum, std::size_t N>
std::string_view lookup(const std::array<std::string_view, N>& names, Enum value) {
  // The unsigned cast lets one upper bound suffice, since a negative code would turn into a huge
  // index and fail the test below.
  const auto index = static_cast<std::uint64_t>(value);
  return index < N ? names[index] : kInvalid;
}

// Matches whole names, case included. The invalid marker is in none of the tables, so it does not
// convert back to a member.
template <class Enum, std::size_t N>
std::optional<Enum> reverse(const std::array<std::string_view, N>& names, std::string_view name) {
  for (std::size_t i = 0; i < N; ++i) {
    if (names[i] == name) return static_cast<Enum>(i);
  }
  return std::nullopt;
}

}  // namespace

std::string_view binding_name(model::ChiralTag tag) { return lookup(kChiralTagNames, tag); }
std::string_view binding_name(model::BondStereo stereo) { return lookup(kBondStereoNames, stereo); }
std::string_view binding_name(model::BondDirection direction) {
  return lookup(kBondDirectionNames, direction);
}
std::string_view binding_name(model::BondOrder order) { return lookup(kBondOrderNames, order); }
std::string_view binding_name(model::Hybridization hybridization) {
  return lookup(kHybridizationNames, hybridization);
}

std::optional<model::ChiralTag> chiral_tag_from_binding_name(std::string_view name) {
  return reverse<model::ChiralTag>(kChiralTagNames, name);
}
std::optional<model::BondStereo> bond_stereo_from_binding_name(std::string_view name) {
  return reverse<model::BondStereo>(kBondStereoNames, name);
}
std::optional<model::BondDirection> bond_direction_from_binding_name(std::string_view name) {
  return reverse<model::BondDirection>(kBondDirectionNames, name);
}
std::optional<model::BondOrder> bond_order_from_binding_name(std::string_view name) {
  return reverse<model::BondOrder>(kBondOrderNames, name);
}
std::optional<model::Hybridization> hybridization_from_binding_name(std::string_view name) {
  return reverse<model::Hybridization>(kHybridizationNames, name);
}

std::string_view kind_name(model::PropertyValueKind kind) { return model::name(kind); }

std::string_view name(RingFindType type) {
  // Without a default label, compilers can warn when a new enumerator lacks a case; a value
  // outside the cases reaches the return below the switch.
  switch (type) {
    case RingFindType::NotSearched:
      return "NotSearched";
    case RingFindType::Fast:
      return "Fast";
    case RingFindType::Sssr:
      return "Sssr";
    case RingFindType::SymmSssr:
      return "SymmSssr";
  }
  return kInvalid;
}

// Derived from the maximum, so a tag given a nonzero limit there becomes a permutation tag here
// too. The CW and CCW tags have limit 0 and answer false.
bool is_permutation_tag(model::ChiralTag tag) { return max_chiral_permutation(tag) != 0; }

std::uint32_t max_chiral_permutation(model::ChiralTag tag) {
  switch (tag) {
    case model::ChiralTag::Tetrahedral:
      return 2;
    case model::ChiralTag::SquarePlanar:
      return 3;
    case model::ChiralTag::TrigonalBipyramidal:
      return 20;
    case model::ChiralTag::Octahedral:
      return 30;
    default:
      return 0;
  }
}

std::uint32_t non_tetrahedral_ligand_count(model::ChiralTag tag) {
  switch (tag) {
    case model::ChiralTag::SquarePlanar:
    case model::ChiralTag::TrigonalBipyramidal:
    case model::ChiralTag::Octahedral:
      // Holds only while these three tags keep consecutive codes in order of ligand count: 6, 7
      // and 8 give 4, 5 and 6.
      return static_cast<std::uint32_t>(model::code(tag) - 2);
    default:
      return 0;
  }
}

bool is_registered_stereo_key(std::string_view key) {
  // Must stay in step with the keys marked as registered in the header.
  return key == stereo_keys::cip_rank || key == stereo_keys::ring_stereochem_candidate ||
         key == stereo_keys::ring_stereo_atoms;
}

}  // namespace tarvex::core
