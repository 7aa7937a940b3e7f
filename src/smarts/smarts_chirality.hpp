// From the grammar's carrier to a validated query graph, with chirality
// brought from text order into storage order.
//
// A chiral tag written in SMARTS refers to the order in which the text names
// the atom's neighbours: lower-numbered neighbours first, then the atom's
// ring-closure bonds in the order written, then the higher-numbered
// neighbours. The graph stores an atom's bonds in bond-index order. The
// tetrahedral tags flip with the parity of the permutation between the two
// orders (with the SMILES rules for an implicit fourth ligand); square-planar,
// trigonal-bipyramidal and octahedral permutation numbers are converted.
//
// The step also writes the bond properties "_cxsmilesBondIdx" (the bond's
// number in order of appearance, as CX text counts bonds) and
// "_unspecifiedOrder" (no bond symbol was written), and gives bonds without a
// symbol their order: aromatic between two aromatic atoms, else single.
#pragma once

#include <expected>

#include "model/query.hpp"
#include "smarts/smarts_errors.hpp"
#include "smarts/smarts_grammar.hpp"

namespace tarvex::smarts {

// `bookkeeping` writes the parse-time properties ("_RingClosures",
// "_cxsmilesBondIdx", "_unspecifiedOrder"); a caller that runs the clean-up
// right after, with no CX block to read them, may leave them out.
std::expected<model::QueryGraph, SmartsParseError> adjust_parsed_chirality(
    QueryGraphCarrier carrier, bool bookkeeping = true);

// The assembled and validated graph of a carrier, chirality untouched.
std::expected<model::QueryGraph, SmartsParseError> query_graph_from_carrier(
    QueryGraphCarrier& carrier, bool bookkeeping = true);

// The message of a model error as text.
std::string model_error_to_string(const Error& error);

}  // namespace tarvex::smarts
