// Turning the decoded records of an archive 2 into a molecule state, with
// every check the decoders cannot make on their own.
//
// In order: the row limits on atoms and bonds; the atom rows, checked as
// they were read (element range,
// isotope 0 as none, template attachment order, property keys and the
// computed-property list); the bond rows (properties, the two forms of stereo
// reference atoms); the substance groups (bond roles, property keys); the
// stereo groups; the topology built and checked from all of them; the 2D and
// 3D conformers (one row per atom, no repeated text property key); the
// molecule's properties, SD data fields and SD property lists; the two ring
// caches restored against the topology; the valence cache; the validity bits;
// and the final check of the decoded state. The first failure ends the
// conversion and nothing of the molecule survives.
//
// Texts reach the model only as valid UTF-8: the records carry them as bytes,
// and a text that is not UTF-8 is refused with "invalid UTF-8 in pickle
// string" when its record is converted.
#pragma once

#include <array>
#include <expected>
#include <optional>
#include <vector>

#include "archive/decoded_state.hpp"
#include "archive/records.hpp"

namespace tarvex::archive {

// The checks of one atom row as its record is read (in this order: element
// range, template attachment order, property keys, residue texts), with its
// id, an isotope of 0 as none and the validated attachment order set. Gives
// the error that refuses the row, if any.
std::optional<PickleError> finish_atom_row(
    model::Atom& atom, std::uint64_t index, const PropertyFault& props,
    std::optional<std::vector<model::TemplateAttachment>>& attachments);

// The same for a bond row: property keys, then the two forms of stereo
// reference atoms, of which at most one may be given.
std::optional<PickleError> finish_bond_row(model::Bond& bond, std::uint64_t index,
                                           const PropertyFault& props,
                                           const std::optional<std::array<std::uint64_t, 2>>& pair,
                                           const std::optional<std::vector<std::uint64_t>>& list);

std::expected<DecodedMoleculeState, PickleError> molecule_state_into_decoded(
    MoleculeStateRecord&& state, DerivedStateRecord&& derived);

}  // namespace tarvex::archive
