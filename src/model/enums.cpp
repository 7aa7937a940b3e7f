/*
 * Turns the values of the atom and bond enumerations into their member names, with one lookup
 * table for each enumeration. Each public overload hands its table to `member_name`, which takes
 * the numeric code as the array index, so a table must list its names in the order of the declared
 * codes. The tables are compile-time constants built from string literals, so the returned views
 * stay valid for the whole run.
 */
#include "model/enums.hpp"

#include <array>

namespace tarvex::model {
namespace {

constexpr std::string_view invalid_member = "<invalid>";

template <std::size_t N, class Enum>
std::string_view member_name(const std::array<std::string_view, N>& names, Enum value) {
  const auto index = static_cast<std::uint64_t>(value);
  // The index is unsigned, so one upper bound is enough: chiral code 8 reads "Octahedral" from
  // nine names, code 9 takes the fallback.
  return index < N ? names[index] : invalid_member;
}

constexpr std::array<std::string_view, 9> chiral_tag_names = {
    "Unspecified", "TetrahedralCw", "TetrahedralCcw",      "Other",     "Tetrahedral",
    "Allene",      "SquarePlanar",  "TrigonalBipyramidal", "Octahedral"};

constexpr std::array<std::string_view, 9> hybridization_names = {
    "Unspecified", "S", "Sp", "Sp2", "Sp3", "Sp2d", "Sp3d", "Sp3d2", "Other"};

constexpr std::array<std::string_view, 22> bond_order_names = {
    "Unspecified", "Single",       "Double",       "Triple",      "Quadruple",  "Quintuple",
    "Hextuple",    "OneAndHalf",   "TwoAndHalf",   "ThreeAndHalf", "FourAndHalf", "FiveAndHalf",
    "Aromatic",    "Ionic",        "Hydrogen",     "ThreeCenter", "DativeOne",  "Dative",
    "DativeLeft",  "DativeRight",  "Other",        "Zero"};

constexpr std::array<std::string_view, 7> bond_direction_names = {
    "None", "BeginWedge", "BeginDash", "EndDownRight", "EndUpRight", "EitherDouble", "Unknown"};

constexpr std::array<std::string_view, 8> bond_stereo_names = {
    "None", "Any", "Z", "E", "Cis", "Trans", "AtropCw", "AtropCcw"};

}  // namespace

std::string_view name(ChiralTag value) { return member_name(chiral_tag_names, value); }
std::string_view name(Hybridization value) { return member_name(hybridization_names, value); }
std::string_view name(BondOrder value) { return member_name(bond_order_names, value); }
std::string_view name(BondDirection value) { return member_name(bond_direction_names, value); }
std::string_view name(BondStereo value) { return member_name(bond_stereo_names, value); }

}  // namespace tarvex::model
