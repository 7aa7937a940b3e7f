// Molecular weight, exact (monoisotopic) weight and molecular formula.
//
// Each sums over the atoms in atom order and adds every atom's hydrogen count
// (stored plus implicit). The hydrogen counts come from the molecule's
// prepared valence rows when the caller passes them, else from a lenient
// valence assignment made for the call, so these descriptors also answer for
// molecules that were never prepared. Masses come from the periodic table:
// the standard atomic weight, the exact mass of the most common isotope, or
// the exact mass of an atom's labelled isotope.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>

#include "descriptors/descriptor_errors.hpp"
#include "descriptors/descriptor_input.hpp"
#include "model/topology.hpp"

namespace tarvex::descriptors {

// The electron mass removed per unit of positive formal charge from the
// exact weight.
inline constexpr double kElectronMass = 0.00054857991;

// The average molecular weight in g/mol. `only_heavy` leaves out hydrogen
// atoms and every hydrogen count (no valence rows are needed then).
// Function name "molecular_weight".
std::expected<double, DescriptorError> compute_molecular_weight(
    const model::TopologyBlock& topology, bool only_heavy,
    const std::optional<ValenceRowsView>& prepared);

// The average molecular weight, hydrogens included, of atom rows with
// their implicit hydrogen counts (one per row): exactly what
// `compute_molecular_weight` gives for them with prepared valence rows of
// that length, summed in the same order. Nothing when a row needs more than
// these counts and the average weight of its element (a labelled isotope,
// an atomic number past the table, a negative count where one is added):
// the caller then takes the general path.
std::optional<double> plain_molecular_weight(std::span<const model::Atom> atoms,
                                             std::span<const std::int32_t> implicit_hydrogens);

// The monoisotopic mass, labelled isotopes at their own exact mass, less one
// electron mass per unit of formal charge. Function name
// "exact_molecular_weight".
std::expected<double, DescriptorError> compute_exact_molecular_weight(
    const model::TopologyBlock& topology, bool only_heavy,
    const std::optional<ValenceRowsView>& prepared);

// The Hill-like formula: C, then H, D and T, then the other elements by
// symbol, labelled isotopes (with `separate_isotopes`) after the unlabelled
// forms as "[13C]"; counts of 2 or more follow the symbol; the net charge
// ends the text ("+", "+2", "-", "-2"). With `abbreviate_h_isotopes`,
// labelled hydrogen atoms of mass 2 and 3 are written D and T. Function name
// "molecular_formula".
std::expected<std::string, DescriptorError> compute_molecular_formula(
    const model::TopologyBlock& topology, bool separate_isotopes, bool abbreviate_h_isotopes,
    const std::optional<ValenceRowsView>& prepared);

}  // namespace tarvex::descriptors
