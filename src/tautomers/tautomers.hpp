// Tautomers: the catalogues of hydrogen-shift transforms that tautomer
// enumeration applies, the engine that applies one of their matches, and the
// settings of a tautomer run.
//
// A catalogue (`TautomerCatalog`) is a shared, immutable list of compiled
// transforms in the order they are tried. It comes from the built-in default
// table (37 transforms, compiled once per process and shared by every
// default-constructed `TautomerParams`), from the v1 table (36 transforms),
// from rows given by the caller (used exactly as given), or from catalogue
// text and files (tab-separated rows of name, SMARTS, bonds and charges, "//"
// comments, lines of at most 511 bytes, blanks removed; catalogue.hpp gives
// the rules). Any row that does not compile fails the whole catalogue with a
// `TautomerCatalogError` naming the first bad row's fault; no partial
// catalogue is returned.
//
// A `TautomerCandidate` is one tautomer; engine.hpp finds the usable matches
// of a transform on it and applies one, giving the next tautomer.
//
// `TautomerParams` carries the limits of an enumeration (`max_tautomers`,
// `max_transforms`, 1000 each), the four stereo and isotope flags, the
// optional callback, scorer and score parameters, and one catalogue; copies
// share the catalogue. `TautomerEnumerationStatus` says how a run ended, and
// `TautomerRunError` is the error of every tautomer operation but catalogue
// reading.
//
// Everything runs on the caller's thread; the default catalogue is the only
// state kept between calls.
#pragma once

#include "tautomers/canonical.hpp"
#include "tautomers/catalogue.hpp"
#include "tautomers/engine.hpp"
#include "tautomers/enumeration.hpp"
#include "tautomers/params.hpp"
#include "tautomers/scoring.hpp"
#include "tautomers/tautomer_errors.hpp"
