// The CX sections that describe atoms: labels, molfile values, radicals and
// free atom properties. Each writer refers to atoms by their position in the
// atom output order of the SMILES text and leaves the framing ("$", "$_AV:")
// and the joining of sections to its caller.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "model/atom.hpp"
#include "smiles/smiles_error.hpp"

namespace tarvex::smiles {

// Characters besides ASCII letters and digits that atom labels keep as they
// are (the blank included).
inline constexpr std::string_view cx_label_characters = "><\"!@#%()[]./\\?-+*^_~=,: ";
// The same for atom values, atom property keys and values and substance-group
// texts.
inline constexpr std::string_view cx_value_characters = "><\"!@#$%()[]./\\?-+*^_~= ";

// Appends `text` byte by byte: letters, digits and the bytes of `keep` as
// they are, every other byte as "&#", its decimal value and ";".
void cx_escape_text(std::string& out, std::string_view text, std::string_view keep);
// `text` escaped with the value characters.
std::string cx_escape_value_text(std::string_view text);

// Entries separated by ";"; empty when every entry is empty.
std::expected<std::string, SmilesError> write_cx_atom_labels(std::span<const model::Atom> atoms,
                                                             std::span<const std::uint64_t> order);
// `molFileValue` per atom, entries separated by ";".
std::expected<std::string, SmilesError> write_cx_atom_values(std::span<const model::Atom> atoms,
                                                             std::span<const std::uint64_t> order);
// "^1:", "^2:" and "^5:" groups of atom positions by radical electron count,
// for example "^1:0,4,^2:7".
std::string write_cx_radicals(std::span<const model::Atom> atoms,
                              std::span<const std::uint64_t> order);
// "atomProp" followed by ":position.key.value" per written property.
std::expected<std::string, SmilesError> write_cx_atom_props(std::span<const model::Atom> atoms,
                                                            std::uint64_t atom_count,
                                                            std::span<const std::uint64_t> order);

}  // namespace tarvex::smiles
