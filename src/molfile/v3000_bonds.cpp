// V3000 bond lines: index, type, the two atom indices, then KEY=value fields.
#include <utility>

#include "molfile/v3000.hpp"

namespace tarvex::molfile {

namespace {

using errors::MolfileReadError;
using model::BondPredicate;

// Used only in error messages; the cast is there because decimal is handed signed values
// throughout this file.
std::string v3000_bond_line_no(std::uint64_t n) { return decimal(static_cast<std::int64_t>(n)); }

// Applies the KEY=value tokens left to right on top of what the bond type has already set, and
// returns whether a CFG of 1 or 3 was met. The first malformed token ends the read with an error.
// A key that no branch names is accepted and has no effect.
ReadResult<bool> apply_v3000_bond_keys(BondRowView row,
                                       std::span<const std::string_view> tokens,
                                       std::uint32_t type, std::uint64_t n) {
  // Once raised this stays raised: a later CFG=0 on the same line clears neither the flag nor the
  // direction set earlier.
  bool wedge = false;
  model::Bond& bond = row.bond;
  for (const std::string_view token : tokens) {
    const auto field = split_v3000_field(token);
    if (!field) {
      return std::unexpected(errors::molfile_parse_error(
          "bad bond property '" + std::string(token) + "' on line " + v3000_bond_line_no(n)));
    }
    const std::string_view value = field->value;
    // Starts out as success, so branches that store no text, such as TOPO, pass the shared check
    // at the end of the loop body.
    ReadResult<void> done;
    if (field->key == "CFG") {
      const std::uint32_t cfg = read_leading_unsigned(value);
      switch (cfg) {
        case 0:
          break;
        case 1:
          bond.direction = model::BondDirection::BeginWedge;
          wedge = true;
          break;
        case 2:
          // The meaning of CFG=2 depends on the bond type: a single bond gets an unknown
          // direction, a double bond is marked as either and its stereo as any. For other types
          // only the text property below records it.
          if (type == 1) {
            bond.direction = model::BondDirection::Unknown;
          } else if (type == 2) {
            bond.direction = model::BondDirection::EitherDouble;
            bond.stereo = model::BondStereo::Any;
          }
          break;
        case 3:
          bond.direction = model::BondDirection::BeginDash;
          wedge = true;
          break;
        default:
          return std::unexpected(errors::molfile_parse_error(
              "bad bond CFG " + std::string(value) + "' on line " + v3000_bond_line_no(n)));
      }
      // Reached only for codes 0 to 3, since the default case has returned, so no other code is
      // ever stored.
      done = set_bond_text(row, "_MolFileBondCfg", decimal(cfg));
    } else if (field->key == "TOPO") {
      if (value.size() != 1 || (value[0] != '0' && value[0] != '1' && value[0] != '2')) {
        return std::unexpected(errors::molfile_parse_error(
            "bad bond TOPO " + std::string(value) + "' on line " + v3000_bond_line_no(n)));
      }
      // TOPO=1 asks for a ring bond and TOPO=2 for a bond outside rings; TOPO=0 adds no condition
      // and leaves the query as it was.
      if (value[0] != '0') {
        BondPredicate ring = BondPredicate::of(model::BondIsInRingLeaf{value[0] == '1'});
        // Without a query the bond order is itself the condition, so it is written out as a leaf
        // beside the ring test. For a bond of type 1 with TOPO=1 the query becomes "this order And
        // in a ring"; the ring leaf alone would drop the order.
        if (!row.query) {
          row.query = BondPredicate::combine(
              model::PredicateNode::And,
              {BondPredicate::of(model::BondOrderLeaf{bond.order}), std::move(ring)});
        } else if (row.query->node == model::PredicateNode::Leaf &&
                   std::holds_alternative<model::BondAnyLeaf>(row.query->leaf)) {
          // "Any bond And ring" matches the same bonds as the ring test, so the leaf is replaced
          // instead of being wrapped.
          row.query = std::move(ring);
        } else {
          row.query = BondPredicate::combine(model::PredicateNode::And,
                                             {std::move(*row.query), std::move(ring)});
        }
      }
    } else if (field->key == "RXCTR") {
      auto status = read_v3000_int_field(value, "V3000 bond reaction status", n);
      if (!status) return std::unexpected(std::move(status.error()));
      done = set_bond_text(row, "molReactStatus", decimal(*status));
    } else if (field->key == "STBOX") {
      // A value stored here takes precedence over the one that read_v3000_bond_line may later
      // derive from the two end atoms.
      done = set_bond_text(row, "molStereoCare", value);
    } else if (field->key == "ENDPTS") {
      done = set_bond_text(row, "_MolFileBondEndPts", value);
    } else if (field->key == "ATTACH") {
      done = set_bond_text(row, "_MolFileBondAttach", value);
    }
    if (!done) return std::unexpected(std::move(done.error()));
  }
  return wedge;
}

}  // namespace

// Reads one bond line in a fixed order: type, ends, type properties, keys, values inherited from
// the atoms, then the uniqueness checks. The atom map must already be complete, and row_number
// must be the row the caller will give this bond, because it is recorded in the maps. A failure
// may leave entries behind in the maps; the table reader stops at the first error and does not use
// them again.
ReadResult<V3000Bond> read_v3000_bond_line(std::string_view line, std::uint64_t n,
                                           std::size_t row_number,
                                           const MolfileAtomRows& atoms,
                                           V3000Maps& maps) {
  const std::vector<std::string_view> tokens = split_v3000_tokens(line);
  // Four tokens are the minimum, which also keeps the fixed token accesses and the subspan(4)
  // below in range.
  if (tokens.size() < 4) {
    return std::unexpected(
        errors::molfile_parse_error("bond line " + v3000_bond_line_no(n) + " is too short"));
  }
  const std::uint32_t index = read_leading_unsigned(tokens[0]);
  const std::uint32_t type = read_leading_unsigned(tokens[1]);
  V3000Bond out;
  MolfileBondRow& row = out.row;
  model::Bond& bond = row.bond;
  // Must run before the keys are applied, since the TOPO branch builds on the order and query the
  // bond has by then.
  apply_bond_type_code(row, type, true);
  std::size_t ends[2] = {0, 0};
  static constexpr std::string_view kEndNames[] = {"bond begin atom bookmark",
                                                   "bond end atom bookmark"};
  for (std::size_t k = 0; k < 2; ++k) {
    // The line names atoms by the file's own index, not by row. If the first atom line carries
    // index 10, then 10 resolves to row 0. An index that no atom line declared is an error.
    const auto found = maps.atoms.find(read_leading_unsigned(tokens[2 + k]));
    if (found == maps.atoms.end()) {
      return std::unexpected(MolfileReadError::Field{kEndNames[k], n, std::string(tokens[2 + k])});
    }
    ends[k] = found->second;
  }
  bond.begin = model::AtomId(ends[0]);
  bond.end = model::AtomId(ends[1]);
  // Types 0 to 4, 8 and 9 take this branch; 5 to 7 and those from 10 up write their own type text
  // instead. The assignment replaces the whole property store, so it has to come before the keys
  // or it would discard what they stored.
  if (type <= 9 && !(type >= 5 && type <= 7)) {
    // The common bond shares its store until a key below writes to it.
    bond.properties = bond_line_properties(type, std::nullopt);
  } else if (auto set = set_bond_text(row, "_MolFileBondType", decimal(type)); !set) {
    return std::unexpected(std::move(set.error()));
  }
  // Type 6, for example, ends up with both the type text "6" and this marker, while type 12 gets
  // only the type text.
  if (type >= 5 && type <= 7) {
    if (auto set = set_bond_text(row, "_MolFileBondQuery", "1"); !set) {
      return std::unexpected(std::move(set.error()));
    }
  }
  // The span is empty for a line of exactly four tokens, and the call then returns false without
  // touching the bond.
  auto wedge = apply_v3000_bond_keys(row, std::span(tokens).subspan(4), type, n);
  if (!wedge) return std::unexpected(std::move(wedge.error()));
  out.wedge = *wedge;
  // The atoms first: their stores are mostly empty.
  const model::PropertyValue* first = atoms.row(ends[0]).body.props.get("molStereoCare");
  // The second atom is looked up only if the first has the property, because both are needed for a
  // match.
  const model::PropertyValue* second =
      first != nullptr ? atoms.row(ends[1]).body.props.get("molStereoCare") : nullptr;
  // The bond inherits the value only when both ends carry an equal one and STBOX has not set it
  // already, which is why this follows the keys.
  if (first != nullptr && second != nullptr && *first == *second &&
      !bond.properties.contains("molStereoCare")) {
    if (auto stored = bond.properties.insert("molStereoCare", *first); !stored) {
      return std::unexpected(
          MolfileReadError::BondValue{bond_property_error(std::move(stored.error()))});
    }
  }
  if (ends[0] == ends[1]) {
    return std::unexpected(
        errors::molfile_parse_error("attempt to add self-bond on line " + v3000_bond_line_no(n)));
  }
  // Ordering the rows makes the pair independent of direction: a bond from row 4 to row 1 and one
  // from row 1 to row 4 both give (1, 4), so the second is rejected.
  const std::pair<std::size_t, std::size_t> pair{std::min(ends[0], ends[1]),
                                                 std::max(ends[0], ends[1])};
  // emplace keeps an existing entry, so on a clash existing->second is still the row of the first
  // bond and can be named in the message.
  const auto [existing, inserted] = maps.bonded_pairs.emplace(pair, row_number);
  if (!inserted) {
    return std::unexpected(errors::molfile_parse_error(
        "bond already exists between atom rows " + decimal(static_cast<std::int64_t>(pair.first)) +
        " and " + decimal(static_cast<std::int64_t>(pair.second)) + " (first bond " +
        decimal(static_cast<std::int64_t>(existing->second)) + ", line " + v3000_bond_line_no(n) + ")"));
  }
  // Bond indices must be unique, since the substance group block is later read with these maps.
  if (!maps.bonds.emplace(index, row_number).second) {
    return std::unexpected(errors::molfile_parse_error(
        "duplicate V3000 bond index " + decimal(index) + " on line " + v3000_bond_line_no(n)));
  }
  return out;
}

}  // namespace tarvex::molfile
