// A check of InChI text before the InChI library reads it into a structure.
//
// The library (1.03 at least) crashes on some damaged connection layers: a
// layer naming an atom its component does not have, leaving atoms of a
// component out, or holding characters that are no part of the layer's
// grammar, or a formula with an empty or malformed component. A crash would
// take the caller's process with it, so such text is refused here. Text
// that is no InChI at all (no "InChI=" prefix) is left to the library, which
// refuses it cleanly.
#pragma once

#include <string>
#include <string_view>

namespace tarvex::inchi {

// Empty when the connection layers are sound; else what is wrong
// ("connection layer of component 1 names atom 19 of 2").
std::string inchi_connection_problem(std::string_view text);

}  // namespace tarvex::inchi
