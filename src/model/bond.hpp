// Bond rows.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/enums.hpp"
#include "model/ids.hpp"
#include "model/out_of_line.hpp"
#include "model/property_value.hpp"

namespace tarvex::model {

// The predicate tree of a bond that came from a query; its definition belongs
// to the query support. Held immutable and shared, so a copied row never sees
// a change made through another.
struct BondQuery;

// One bond row. The pair (begin, end) is unordered for every search by
// endpoints.
struct Bond {
  BondId id;
  AtomId begin;
  AtomId end;
  BondOrder order = BondOrder::Unspecified;
  bool is_aromatic = false;
  bool is_conjugated = false;
  BondDirection direction = BondDirection::None;
  BondStereo stereo = BondStereo::None;
  // The reference atoms of the stereo value: two for Cis and Trans.
  CompactVector<AtomId> stereo_atoms;
  bool unknown_stereo = false;
  PropertyStore properties;
  // Absent for ordinary molecules.
  std::shared_ptr<const BondQuery> query;
  // Flag bits carried with the row; no model operation reads them.
  std::uint64_t temporary_flags = 0;

  // Every field equal. Queries compare by their predicate trees: sharing a
  // query is only how copies save memory, so two rows built apart with equal
  // queries are equal rows, and a row with a query never equals one without.
  friend bool operator==(const Bond& a, const Bond& b);
};

// The type name and every field by name, in declaration order; the query
// prints as "Some(..)" or "None".
std::string debug_string(const Bond& bond);

}  // namespace tarvex::model
