// A check of InChI text before the InChI library reads it into a structure.
//
// The library (1.03 at least) crashes on some damaged layers: a connection
// layer naming an atom its component does not have, leaving atoms of a
// component out, or holding characters that are no part of the layer's
// grammar; a formula with an empty or malformed component; a layer whose
// multipliers name more components than the formula has. It also keeps the
// numbers of the text in narrow fields without a range check, so that a
// large number wraps into a small one and the text silently means another
// structure ("/p-111111" adds 19,961 protons, "/h1H65540" reads as four
// hydrogens). A crash would take the caller's process with it and a wrapped
// number gives a wrong molecule, so such text is refused here:
//
// - a formula holds at most 32767 atoms (the library's atom-number width),
//   multipliers expanded, and every number of every layer stays below that;
// - a hydrogen count (after H, D or T in "/h" and "/i") fits the library's
//   one-byte field of an atom: at most 127; a component's charge ("/q") is
//   at most 127 for each atom of the component;
// - an isotopic mass shift ("/i1+1") is at most 100 in magnitude, the
//   library's largest shift;
// - the proton count ("/p") is at most the number of atoms of the formula
//   (1 with no formula, a bare proton): each proton beyond the structure
//   becomes an atom, so the count would otherwise drive work the text does
//   not hold;
// - the per-component layers (connection, hydrogens, charges, stereo,
//   isotopes) name at most as many components as the formula has;
// - a fixed-hydrogen formula ("/f") keeps the heavy-atom count of every
//   component of the main formula (in any order): the library copies the
//   fixed-hydrogen atoms into rows sized by the main layer and reads past
//   them otherwise.
//
// The check reads the text once and its work is bounded by the text's
// length. Text that is no InChI at all (no "InChI=" prefix) is left to the
// library, which refuses it cleanly.
#pragma once

#include <string>
#include <string_view>

namespace tarvex::inchi {

// Empty when the text passes; else what is wrong ("connection layer of
// component 1 names atom 19 of 2", "layer /p holds proton count 111111,
// beyond the atom count 3 of the formula").
std::string inchi_text_problem(std::string_view text);

}  // namespace tarvex::inchi
