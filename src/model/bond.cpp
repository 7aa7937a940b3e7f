#include "model/bond.hpp"

namespace tarvex::model {

std::string debug_string(const Bond& bond) {
  std::string out = "Bond { id: " + debug_string(bond.id);
  out += ", begin: " + debug_string(bond.begin);
  out += ", end: " + debug_string(bond.end);
  out += ", order: " + std::string(name(bond.order));
  out += std::string(", is_aromatic: ") + (bond.is_aromatic ? "true" : "false");
  out += std::string(", is_conjugated: ") + (bond.is_conjugated ? "true" : "false");
  out += ", direction: " + std::string(name(bond.direction));
  out += ", stereo: " + std::string(name(bond.stereo));
  out += ", stereo_atoms: " + debug_string(std::span<const AtomId>(bond.stereo_atoms));
  out += std::string(", unknown_stereo: ") + (bond.unknown_stereo ? "true" : "false");
  out += ", properties: " + debug_string(bond.properties);
  out += std::string(", query: ") + (bond.query ? "Some(..)" : "None");
  out += ", temporary_flags: " + std::to_string(bond.temporary_flags) + " }";
  return out;
}

}  // namespace tarvex::model
