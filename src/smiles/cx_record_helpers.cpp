/*
 * Converts parts of parsed CX records into model data and molfile-style text: data groups, connect
 * codes, crossing-bond pairs, link-node entries and end-point lists. The functions share no state
 * and do not call one another; the `flip` read from a connect text is what the pairing of crossing
 * bonds takes. Atom numbers come in 0-based and are written 1-based. Only the group builder can
 * fail, when a property cannot be stored.
 */
#include "smiles/cx_record_helpers.hpp"

#include <algorithm>

namespace tarvex::smiles {

namespace {

constexpr std::string_view kFieldDisplay = "    0.0000    0.0000    DR    ALL  0       0";

}  // namespace

// Name, info, query operator, display and data values are stored twice, typed in `group.data` and
// as text in `group.props`, so a change to one side belongs in the other too. Empty texts get no
// property, while TYPE, the CX index and FIELDDISP are set for every group. The first failed
// insertion ends the build.
std::expected<model::SubstanceGroup, model::PropertyStoreError> build_cx_data_sgroup(
    const CxDataSGroupRecord& record, std::vector<model::AtomId> atoms, std::uint32_t cx_number) {
  using model::PropertyValue;
  model::SubstanceGroup group;
  group.kind.code = model::SubstanceGroupKindCode::Data;
  group.atoms = std::move(atoms);
  model::SGroupData data;
  data.field_name = record.field_name;
  data.field_info = record.field_info;
  data.query_op = record.query_op;
  data.field_display = std::string(kFieldDisplay);
  if (!record.data_fields.empty()) data.values.push_back(record.data_fields);
  group.data = std::move(data);
  auto put = [&](std::string_view key, PropertyValue value) {
    return group.props.insert(model::PropertyText(key), std::move(value));
  };
  if (auto ok = put("TYPE", PropertyValue::string("DAT")); !ok) return std::unexpected(ok.error());
  if (auto ok = put(kCxSgroupIndexKey, PropertyValue::uint32(cx_number)); !ok)
    return std::unexpected(ok.error());
  if (!record.field_name.empty()) {
    if (auto ok = put("FIELDNAME", PropertyValue::string(record.field_name)); !ok)
      return std::unexpected(ok.error());
  }
  if (auto ok = put("FIELDDISP", PropertyValue::string(kFieldDisplay)); !ok)
    return std::unexpected(ok.error());
  if (!record.data_fields.empty()) {
    if (auto ok = put("DATAFIELDS", PropertyValue::string_vector({record.data_fields})); !ok)
      return std::unexpected(ok.error());
    group.data_fields.emplace_back(record.data_fields);
  }
  if (!record.query_op.empty()) {
    if (auto ok = put("QUERYOP", PropertyValue::string(record.query_op)); !ok)
      return std::unexpected(ok.error());
  }
  if (!record.field_info.empty()) {
    if (auto ok = put("FIELDINFO", PropertyValue::string(record.field_info)); !ok)
      return std::unexpected(ok.error());
  }
  if (!record.field_tag.empty()) {
    if (auto ok = put("FIELDTAG", PropertyValue::string(record.field_tag)); !ok)
      return std::unexpected(ok.error());
  }
  if (record.coordinates) {
    if (auto ok = put("COORDS", PropertyValue::string(*record.coordinates)); !ok)
      return std::unexpected(ok.error());
  }
  return group;
}

CxConnect read_cx_connect(std::string_view text) {
  CxConnect connect;
  connect.cleaned = std::string(text);
  // The search restarts at the front after each removal, so a ",f" formed by joining the remains
  // goes too: ",,ff" becomes ",f" and then empty. "ht,f" gives "ht" with `flip` set.
  for (std::size_t at = connect.cleaned.find(",f"); at != std::string::npos;
       at = connect.cleaned.find(",f")) {
    connect.cleaned.erase(at, 2);
    connect.flip = true;
  }
  if (connect.cleaned.empty() || connect.cleaned == "eu") {
    connect.code = model::SGroupConnectionCode::Either;
  } else if (connect.cleaned == "hh") {
    connect.code = model::SGroupConnectionCode::HeadToHead;
  } else if (connect.cleaned == "ht") {
    connect.code = model::SGroupConnectionCode::HeadToTail;
  } else {
    // The comparison is case-sensitive, so "HT" ends here; `code` keeps its default, Either.
    connect.recognised = false;
  }
  return connect;
}

std::string_view cx_connect_code_text(model::SGroupConnectionCode code) {
  switch (code) {
    case model::SGroupConnectionCode::HeadToHead: return "HH";
    case model::SGroupConnectionCode::HeadToTail: return "HT";
    default: return "EU";
  }
}

std::string cx_connect_warning(std::string_view cleaned) {
  return "unrecognized CXSMILES CONNECT value: '" + std::string(cleaned) + "'. Assuming 'eu'";
}

std::vector<model::BondId> cx_crossing_correspondence(std::span<const std::uint64_t> head,
                                                      std::span<const std::uint64_t> tail,
                                                      bool flip) {
  std::vector<model::BondId> pairs;
  const std::size_t n = std::min(head.size(), tail.size());
  pairs.reserve(2 * n);
  // Surplus entries of the longer list are dropped. Head {4, 7} and tail {9, 2, 5} give 4, 9, 7,
  // 2, or with `flip` 4, 5, 7, 2. As `n` is at most the tail's size, the index from the end stays
  // in range.
  for (std::size_t i = 0; i < n; ++i) {
    pairs.emplace_back(head[i]);
    pairs.emplace_back(flip ? tail[tail.size() - 1 - i] : tail[i]);
  }
  return pairs;
}

std::string cx_link_node_text(std::uint64_t atom, std::uint64_t outer1, std::uint64_t outer2,
                              std::uint64_t min, std::uint64_t max) {
  const std::string a = std::to_string(atom + 1);
  // Atom 1 between atoms 0 and 2, repeated 1 to 3 times, gives "1 3 2 2 1 2 3".
  return std::to_string(min) + " " + std::to_string(max) + " 2 " + a + " " +
         std::to_string(outer1 + 1) + " " + a + " " + std::to_string(outer2 + 1);
}

std::string cx_endpoint_text(std::span<const std::uint64_t> kept_atoms) {
  std::string text = "(" + std::to_string(kept_atoms.size());
  // Atoms 0 and 4 give "(2 1 5)".
  for (const std::uint64_t atom : kept_atoms) text += " " + std::to_string(atom + 1);
  text += ")";
  return text;
}

}  // namespace tarvex::smiles
