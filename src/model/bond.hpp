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
// endpoints. The one-byte fields sit together after the three ids, so that
// the row is 72 bytes.
struct Bond {
  BondId id;
  AtomId begin;
  AtomId end;
  BondOrder order = BondOrder::Unspecified;
  bool is_aromatic = false;
  bool is_conjugated = false;
  BondDirection direction = BondDirection::None;
  BondStereo stereo = BondStereo::None;
  bool unknown_stereo = false;
  // The reference atoms of the stereo value: two for Cis and Trans.
  CompactVector<AtomId> stereo_atoms;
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
static_assert(sizeof(Bond) <= 72, "a bond row fits in 72 bytes");

// The type name and every field by name, in a fixed order; the query
// prints as "Some(..)" or "None".
std::string debug_string(const Bond& bond);

}  // namespace tarvex::model
