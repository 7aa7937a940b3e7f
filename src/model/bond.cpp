/*
 * Compares and prints bond rows. Equality takes a row in two parts: a tuple of references for
 * every member but the query, and same_query for what the query pointers refer to.
 */
#include "model/bond.hpp"

#include <tuple>

#include "model/query_predicate.hpp"

namespace tarvex::model {
namespace {

// Every member but the query, as one comparable tuple. Binding all of them
// makes a member added to the row a compile error here until it is compared.
auto fields_but_query(const Bond& bond) {
  // Bound and tied by reference, so the tuple must not outlive the bond.
  [[maybe_unused]] const auto& [id, begin, end, order, is_aromatic, is_conjugated, direction,
                                stereo, unknown_stereo, stereo_atoms, properties, query,
                                temporary_flags] = bond;
  return std::tie(id, begin, end, order, is_aromatic, is_conjugated, direction, stereo,
                  stereo_atoms, unknown_stereo, properties, temporary_flags);
}

bool same_query(const std::shared_ptr<const BondQuery>& a,
                const std::shared_ptr<const BondQuery>& b) {
  // Settles two absent queries, or one shared by both rows, without walking a tree. Past this line
  // at most one pointer is null, and then the queries differ.
  if (a == b) return true;
  return a && b && *a == *b;
}

}  // namespace

bool operator==(const Bond& a, const Bond& b) {
  // Ends are compared in place, so a bond 1-2 does not equal a bond 2-1. The query comes last
  // because it may need a comparison of two trees.
  return fields_but_query(a) == fields_but_query(b) && same_query(a.query, b.query);
}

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
  // Shows presence only: rows whose queries differ in content print alike here.
  out += std::string(", query: ") + (bond.query ? "Some(..)" : "None");
  out += ", temporary_flags: " + std::to_string(bond.temporary_flags) + " }";
  return out;
}

}  // namespace tarvex::model
