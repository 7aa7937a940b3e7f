// Rotatable bonds under four definitions, each a SMARTS pattern count:
//   - NonStrict: single or aromatic acyclic bonds between atoms of degree
//     above 1 that are not part of a triple bond;
//   - Strict (and Default, which counts alike): the same, also excluding
//     bonds to CF3, CCl3, CBr3, t-butyl and methyl groups and the C-N bonds
//     of amides, thioamides and amidines;
//   - StrictLinkages: acyclic bonds between non-terminal atoms, less the
//     bonds of symmetric biaryls and next to triple bonds, less one per
//     amide group that shares no atom with an earlier one.
#pragma once

#include <cstdint>
#include <expected>
#include <vector>

#include "descriptors/descriptor_errors.hpp"
#include "descriptors/descriptor_input.hpp"
#include "descriptors/smarts_counts.hpp"

namespace tarvex::descriptors {

enum class RotatableBondsOptions : std::uint8_t {
  Default = 0,
  NonStrict = 1,
  Strict = 2,
  StrictLinkages = 3,
};

// Function name "num_rotatable_bonds"; needs the molecule's ring
// information.
std::expected<std::uint32_t, DescriptorError> count_rotatable_bonds(const DescriptorInput& input,
                                                                   RotatableBondsOptions option);

// The same on an already prepared subject.
std::expected<std::uint32_t, DescriptorError> count_rotatable_bonds(
    const MatchSubject& subject, std::uint64_t atom_count, RotatableBondsOptions option);

// The matches of the amide pattern "[C&!R](=O)NC".
std::expected<std::vector<search::AtomMap>, DescriptorError> find_amide_matches(
    const MatchSubject& subject);

}  // namespace tarvex::descriptors
