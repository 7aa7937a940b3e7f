// Clean-up of structures read from InChI.
//
// The InChI library returns some groups in charge-separated or over-bonded
// forms: neutral nitrogen of valence five, anionic sulfur or chlorine with
// too many double bonds, anionic ring nitrogen with two ring double bonds.
// `clean_up_inchi_view` visits every atom once, in index order, and applies
// fixed rules to nitrogen, sulfur, chlorine and bromine atoms; later atoms
// see the edits made for earlier ones. The rules change only bond types,
// formal charges, stored hydrogen counts and the explicit valence of the
// atoms they evaluate; they never add or remove atoms or bonds.
//
//   nitrogen, valence 4, charge -1   tetrazole ring (T), else move the
//                                    charge to a doubly bonded nitrogen
//   nitrogen, neutral, valence 5     ring patterns A, B, C, D, then N=N
//                                    paths, charged nitrogen, nitrile
//                                    ylides, silicon, O/S/F/Cl and carbon
//                                    partners, first that applies
//   sulfur, valence 7                sulfonate, S=N paths
//   chlorine                         perchlorate charges, Cl#S
//   bromine                          Br=Se
#pragma once

#include <expected>

#include "inchi/adapter_view.hpp"
#include "inchi/inchi_error.hpp"

namespace tarvex::inchi {

// On failure the view keeps the edits made before it.
std::expected<void, AdapterCleanupError> clean_up_inchi_view(AdapterView& view);

}  // namespace tarvex::inchi
