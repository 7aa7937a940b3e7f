// The molecule being read from SMILES and the reader's parameters.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "model/coordinates.hpp"
#include "model/molecule_properties.hpp"
#include "model/topology.hpp"

namespace tarvex::smiles {

// The three blocks of a molecule being read, moved together through the
// reader and handed to its caller.
struct ParsedGraphCarrier {
  model::TopologyBlock topology;
  model::CoordinateBlock coordinates;
  model::MoleculeProperties properties;
};

// How a line is read. `remove_hs` is applied by the caller after the read;
// `debug_parse` is carried but not read.
struct SmilesParseParams {
  // Applied to the SMILES part only, keys in ascending order.
  std::optional<std::map<std::string, std::string>> replacements;
  bool sanitize = true;
  bool allow_cxsmiles = true;
  bool strict_cxsmiles = true;
  bool parse_name = true;
  bool remove_hs = true;
  bool skip_cleanup = false;
  bool debug_parse = false;
};

// Parse-time bookkeeping keys.
inline constexpr std::string_view kCxSmilesData = "_CXSMILES_Data";
inline constexpr std::string_view kNeedsDetectAtomStereo = "_needsDetectAtomStereo";
inline constexpr std::string_view kNeedsDetectBondStereo = "_needsDetectBondStereo";
inline constexpr std::string_view kStereochemDone = "_StereochemDone";

}  // namespace tarvex::smiles
