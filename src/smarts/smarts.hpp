// SMARTS and CX-SMARTS, in one include.
//
// - Reading (smarts_parse.hpp): SMARTS text, with an optional CX block or
//   name, into a query graph whose atoms and bonds carry predicate trees;
//   recursive patterns, explicit hydrogens merged on request, double-bond
//   stereo from "/" and "\".
// - Writing (smarts_write.hpp, smarts_write_atoms.hpp): query graphs, and
//   molecules lowered to concrete queries, as SMARTS text with the order in
//   which atoms and bonds were written; the CX block of CX-SMARTS
//   (cx_smarts_write.hpp), numbered by those orders.
// - Errors (smarts_errors.hpp): `SmartsParseError`, with the byte position
//   of the fault, and `SmartsWriteError`.
//
// Readers and writers work on private copies and may run on several threads
// at once.
#pragma once

#include "smarts/cx_smarts_write.hpp"
#include "smarts/smarts_errors.hpp"
#include "smarts/smarts_parse.hpp"
#include "smarts/smarts_write.hpp"
#include "smarts/smarts_write_atoms.hpp"
