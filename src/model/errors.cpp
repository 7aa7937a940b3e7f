#include "model/errors.hpp"

#include <string>
#include <type_traits>

namespace tarvex::model {
namespace {

// One named field of a variant: its value for the binding layer and its text
// in the debug form. Inner errors carry no value; they travel as the source.
struct Field {
  std::string_view name;
  ErrorFieldValue value;
  std::string debug;
  bool has_value = true;
};

// Everything an error kind tells about itself, built on demand.
struct Report {
  std::string message;
  std::vector<Field> fields;
  const Error* source = nullptr;
  // The one unnamed inner value of a kind such as `StereoGroup(...)`.
  const Error* unnamed = nullptr;
};

std::string quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

template <class T>
void append(std::string& out, const T& value) {
  if constexpr (std::is_same_v<T, AtomId> || std::is_same_v<T, BondId> ||
                std::is_same_v<T, SubstanceGroupId>) {
    out += std::to_string(value.value);
  } else if constexpr (std::is_same_v<T, bool>) {
    out += value ? "true" : "false";
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    out += std::to_string(static_cast<std::int64_t>(value));
  } else if constexpr (std::is_integral_v<T>) {
    out += std::to_string(static_cast<std::uint64_t>(value));
  } else {
    out += std::string_view(value);
  }
}

// Message assembly: literal pieces and field values in order.
template <class... Parts>
std::string cat(const Parts&... parts) {
  std::string out;
  (append(out, parts), ...);
  return out;
}

Field count(std::string_view name, std::uint64_t value) {
  return {name, value, std::to_string(value)};
}
Field signed_value(std::string_view name, std::int64_t value) {
  return {name, value, std::to_string(value)};
}
Field id(std::string_view name, AtomId value) { return {name, value.value, debug_string(value)}; }
Field id(std::string_view name, BondId value) { return {name, value.value, debug_string(value)}; }
Field id(std::string_view name, SubstanceGroupId value) {
  return {name, value.value, debug_string(value)};
}
Field optional_id(std::string_view name, std::optional<BondId> value) {
  if (!value) return {name, std::monostate{}, "None"};
  return {name, value->value, debug_string(value)};
}
Field optional_signed(std::string_view name, std::optional<std::int32_t> value) {
  if (!value) return {name, std::monostate{}, "None"};
  return {name, static_cast<std::int64_t>(*value), "Some(" + std::to_string(*value) + ")"};
}
Field text(std::string_view name, std::string_view value) {
  return {name, std::string(value), quoted(value)};
}
Field property_text(std::string_view name, const PropertyText& value) {
  return {name, value.str(), debug_string(value)};
}
Field enum_name(std::string_view name, std::string_view member) {
  return {name, std::string(member), std::string(member)};
}
Field endpoints(std::string_view name, std::pair<AtomId, AtomId> pair) {
  return {name, std::vector<std::uint64_t>{pair.first.value, pair.second.value},
          debug_string(pair.first, pair.second)};
}
Field inner(std::string_view name, const Error& error) {
  return {name, std::monostate{}, error.debug(), false};
}

Report plain(std::string message, std::vector<Field> fields = {}) {
  return {std::move(message), std::move(fields), nullptr, nullptr};
}
// A kind whose message is the inner message and whose source is the inner
// error.
Report wrapping(std::string message, const Error& inner_error) {
  return {std::move(message), {}, &inner_error, &inner_error};
}

template <class Variant>
Report report_of(const Variant& variant);

std::string debug_of(std::string_view kind, const Report& report) {
  if (report.unnamed != nullptr) return cat(kind, "(", report.unnamed->debug(), ")");
  if (report.fields.empty()) return std::string(kind);
  std::string out = cat(kind, " { ");
  for (std::size_t i = 0; i < report.fields.size(); ++i) {
    if (i > 0) out += ", ";
    out += cat(report.fields[i].name, ": ", report.fields[i].debug);
  }
  out += " }";
  return out;
}

std::vector<ErrorField> fields_of(const Report& report) {
  std::vector<ErrorField> out;
  for (const Field& field : report.fields) {
    if (field.has_value) out.push_back({field.name, field.value});
  }
  return out;
}

// ---- PropertyStoreError

Report report(const PropertyStoreError::EmptyKey&) {
  return plain("property key must not be empty");
}
Report report(const PropertyStoreError::ComputedListKind& e) {
  return wrapping(cat("computed property list has the wrong value kind: ", e.source.message()),
                  e.source);
}

// ---- StereoGroupMemberError

Report report(const StereoGroupMemberError::DuplicateAtom&) {
  return plain("Duplicate atom in StereoGroup");
}
Report report(const StereoGroupMemberError::DuplicateBond&) {
  return plain("Duplicate bond in StereoGroup");
}

// ---- TemplateAttachmentOrderError

using TAO = TemplateAttachmentOrderError;

Report report(const TAO::Empty&) {
  return plain("template attachment order must contain at least one entry");
}
Report report(const TAO::DuplicateTarget& e) {
  return plain(cat("template attachment entry ", e.duplicate_position, " repeats target ",
                   e.target, " from entry ", e.first_position),
               {count("first_position", e.first_position),
                count("duplicate_position", e.duplicate_position), id("target", e.target)});
}
Report report(const TAO::DuplicateLabel& e) {
  return plain(cat("template attachment entry ", e.duplicate_position, " repeats label ", e.label,
                   " from entry ", e.first_position),
               {count("first_position", e.first_position),
                count("duplicate_position", e.duplicate_position), text("label", e.label)});
}
Report report(const TAO::TargetOutOfRange& e) {
  return plain(cat("template attachment entry ", e.position, " references atom ", e.target,
                   ", out of range for ", e.atom_count, " atoms"),
               {count("position", e.position), id("target", e.target),
                count("atom_count", e.atom_count)});
}
Report report(const TAO::MappingTargetOutOfRange& e) {
  return plain(cat("template attachment entry ", e.position, " references atom ", e.target,
                   ", outside a mapping of length ", e.mapping_len),
               {count("position", e.position), id("target", e.target),
                count("mapping_len", e.mapping_len)});
}
Report report(const TAO::TargetRemoved& e) {
  return plain(cat("template attachment entry ", e.position, " loses referenced atom ", e.target),
               {count("position", e.position), id("target", e.target)});
}

// ---- TopologyError

using TE = TopologyError;

Report report(const TE::StereoGroup& e) { return wrapping(e.source.message(), e.source); }
Report report(const TE::AtomIdMismatch& e) {
  return plain(cat("atom at position ", e.position, " has id ", e.id, ", expected ", e.position),
               {count("position", e.position), id("id", e.id)});
}
Report report(const TE::TemplateAttachmentOrder& e) {
  Report r = plain(cat("atom ", e.atom, " has invalid template attachment order: ",
                       e.source.message()),
                   {id("atom", e.atom), inner("source", e.source)});
  r.source = &e.source;
  return r;
}
Report report(const TE::BondIdMismatch& e) {
  return plain(cat("bond at position ", e.position, " has id ", e.id, ", expected ", e.position),
               {count("position", e.position), id("id", e.id)});
}
Report report(const TE::BondEndpointOutOfRange& e) {
  return plain(cat("invalid bond endpoint in bond ", e.bond, ": ", e.endpoint, " atom ", e.atom,
                   " is out of range for ", e.atom_count, " atoms"),
               {id("bond", e.bond), text("endpoint", e.endpoint), id("atom", e.atom),
                count("atom_count", e.atom_count)});
}
Report report(const TE::SelfLoopBond& e) {
  return plain(cat("bond ", e.bond, " is a self-loop on atom ", e.atom),
               {id("bond", e.bond), id("atom", e.atom)});
}
Report report(const TE::StereoAtomOutOfRange& e) {
  return plain(cat("bond ", e.bond, " stereo atoms ", e.begin, "-", e.end,
                   " are out of range for ", e.atom_count, " atoms"),
               {id("bond", e.bond), id("begin", e.begin), id("end", e.end),
                count("atom_count", e.atom_count)});
}
Report report(const TE::StereoReferenceOutOfRange& e) {
  return plain(cat("bond ", e.bond, " stereo reference ", e.atom, " is out of range for ",
                   e.atom_count, " atoms"),
               {id("bond", e.bond), id("atom", e.atom), count("atom_count", e.atom_count)});
}
Report report(const TE::StereoAtomsRequired& e) {
  return plain(cat("bond ", e.bond, " stereo ", name(e.stereo),
                   " requires stereo atom references"),
               {id("bond", e.bond), enum_name("stereo", name(e.stereo))});
}
Report report(const TE::SubstanceGroupIdMismatch& e) {
  return plain(cat("substance group at position ", e.position, " has id ", debug_string(e.id),
                   ", expected ", e.position),
               {count("position", e.position), id("id", e.id)});
}
Report report(const TE::SubstanceGroupAtomOutOfRange& e) {
  return plain(cat("substance group ", debug_string(e.sgroup), " references atom ", e.atom,
                   ", out of range for ", e.atom_count, " atoms"),
               {id("sgroup", e.sgroup), id("atom", e.atom), count("atom_count", e.atom_count)});
}
Report report(const TE::SubstanceGroupBondOutOfRange& e) {
  return plain(cat("substance group ", debug_string(e.sgroup), " references bond ", e.bond,
                   ", out of range for ", e.bond_count, " bonds"),
               {id("sgroup", e.sgroup), id("bond", e.bond), count("bond_count", e.bond_count)});
}
Report report(const TE::SubstanceGroupParentOutOfRange& e) {
  return plain(cat("substance group ", debug_string(e.sgroup), " has parent ",
                   debug_string(e.parent), " out of range"),
               {id("sgroup", e.sgroup), id("parent", e.parent)});
}
Report report(const TE::StereoGroupAtomOutOfRange& e) {
  return plain(cat("stereo group references atom ", e.atom, ", out of range for ", e.atom_count,
                   " atoms"),
               {id("atom", e.atom), count("atom_count", e.atom_count)});
}
Report report(const TE::StereoGroupBondOutOfRange& e) {
  return plain(cat("stereo group references bond ", e.bond, ", out of range for ", e.bond_count,
                   " bonds"),
               {id("bond", e.bond), count("bond_count", e.bond_count)});
}
Report report(const TE::AdjacencyMismatch&) { return plain("adjacency does not match topology"); }

// ---- CoordinateBlockError

using CBE = CoordinateBlockError;

Report report(const CBE::AtomIndexOverflow& e) {
  return plain(cat("atom index overflow: ", e.atom), {id("atom", e.atom)});
}
Report report(const CBE::Missing3DConformer& e) {
  return plain(cat("3D conformer id ", e.id, " does not exist"), {count("id", e.id)});
}
Report report(const CBE::ConformerIdOverflow& e) {
  return plain(cat("3D conformer id overflow after ", e.max_id), {count("max_id", e.max_id)});
}
Report report(const CBE::RowCount& e) {
  return plain(cat(e.dimension, " conformer ", e.conformer, " has ", e.rows,
                   " coordinate rows, expected ", e.atom_count),
               {text("dimension", e.dimension), count("conformer", e.conformer),
                count("rows", e.rows), count("atom_count", e.atom_count)});
}
Report report(const CBE::MissingSourceConformerOrder&) {
  return plain("mixed coordinate collections lack their source conformer order");
}
Report report(const CBE::SourceConformerOrder& e) {
  return plain(cat("source conformer order contains ", e.two_d, " 2D and ", e.three_d,
                   " 3D entries; expected ", e.expected_two_d, " and ", e.expected_three_d),
               {count("two_d", e.two_d), count("three_d", e.three_d),
                count("expected_two_d", e.expected_two_d),
                count("expected_three_d", e.expected_three_d)});
}
Report report(const CBE::DuplicateConformerId& e) {
  return plain(cat("duplicate ", e.dimension, " conformer id ", e.id),
               {text("dimension", e.dimension), count("id", e.id)});
}
Report report(const CBE::NonFiniteCoordinate& e) {
  return plain(cat(e.dimension, " conformer ", e.conformer, " atom row ", e.atom,
                   " has a non-finite ", e.axis, " coordinate"),
               {text("dimension", e.dimension), count("conformer", e.conformer),
                count("atom", e.atom), text("axis", e.axis)});
}

// ---- QueryGraphError

using QGE = QueryGraphError;

Report report(const QGE::StereoGroup& e) { return wrapping(e.source.message(), e.source); }
Report report(const QGE::AtomIdMismatch& e) {
  return plain(cat("query atom at position ", e.position, " has id ", e.id, ", expected ",
                   e.position),
               {count("position", e.position), id("id", e.id)});
}
Report report(const QGE::TemplateAttachmentOrder& e) {
  Report r = plain(cat("query atom ", e.atom, " has invalid template attachment order: ",
                       e.source.message()),
                   {id("atom", e.atom), inner("source", e.source)});
  r.source = &e.source;
  return r;
}
Report report(const QGE::BondIdMismatch& e) {
  return plain(cat("query bond at position ", e.position, " has id ", e.id, ", expected ",
                   e.position),
               {count("position", e.position), id("id", e.id)});
}
Report report(const QGE::InvalidBondEndpoint& e) {
  return plain(cat("query bond ", e.position, " has an invalid atom endpoint"),
               {count("position", e.position)});
}
Report report(const QGE::StereoAtomOutOfRange& e) {
  return plain(cat("query bond ", e.bond, " has stereo atom references ", e.begin, "-", e.end,
                   " outside ", e.atom_count, " atoms"),
               {id("bond", e.bond), id("begin", e.begin), id("end", e.end),
                count("atom_count", e.atom_count)});
}
Report report(const QGE::StereoGroupAtomOutOfRange& e) {
  return plain(cat("query stereo group references atom ", e.atom, " outside ", e.atom_count,
                   " atoms"),
               {id("atom", e.atom), count("atom_count", e.atom_count)});
}
Report report(const QGE::StereoGroupBondOutOfRange& e) {
  return plain(cat("query stereo group references bond ", e.bond, " outside ", e.bond_count,
                   " bonds"),
               {id("bond", e.bond), count("bond_count", e.bond_count)});
}
Report report(const QGE::SubstanceGroupIdMismatch& e) {
  return plain(cat("query substance group at position ", e.position, " has id ",
                   debug_string(e.id), ", expected ", e.position),
               {count("position", e.position), id("id", e.id)});
}
Report report(const QGE::SubstanceGroupAtomOutOfRange& e) {
  return plain(cat("query substance group ", debug_string(e.sgroup), " references atom ", e.atom,
                   ", out of range for ", e.atom_count, " atoms"),
               {id("sgroup", e.sgroup), id("atom", e.atom), count("atom_count", e.atom_count)});
}
Report report(const QGE::SubstanceGroupBondOutOfRange& e) {
  return plain(cat("query substance group ", debug_string(e.sgroup), " references bond ", e.bond,
                   ", out of range for ", e.bond_count, " bonds"),
               {id("sgroup", e.sgroup), id("bond", e.bond), count("bond_count", e.bond_count)});
}
Report report(const QGE::SubstanceGroupParentOutOfRange& e) {
  return plain(cat("query substance group ", debug_string(e.sgroup), " has parent ",
                   debug_string(e.parent), " out of range"),
               {id("sgroup", e.sgroup), id("parent", e.parent)});
}
Report report(const QGE::CoordinateValidation& e) {
  return wrapping(cat("query graph coordinate validation failed: ", e.source.message()),
                  e.source);
}
Report report(const QGE::AdjacencyMismatch&) {
  return plain("query graph adjacency does not match its atom and bond rows");
}

// ---- IndexMappingError

using IME = IndexMappingError;

Report report(const IME::Length& e) {
  return plain(cat(e.entity, " ", e.direction, " mapping has ", e.actual, " rows, expected ",
                   e.expected),
               {text("entity", e.entity), text("direction", e.direction),
                count("actual", e.actual), count("expected", e.expected)});
}
Report report(const IME::OutOfRange& e) {
  return plain(cat(e.entity, " ", e.direction, " mapping row ", e.row, " refers to ", e.mapped,
                   ", outside ", e.target_count, " rows"),
               {text("entity", e.entity), text("direction", e.direction), count("row", e.row),
                count("mapped", e.mapped), count("target_count", e.target_count)});
}
Report report(const IME::InverseMismatch& e) {
  return plain(cat(e.entity, " mappings disagree for ", e.direction, " row ", e.row,
                   " and mapped row ", e.mapped),
               {text("entity", e.entity), text("direction", e.direction), count("row", e.row),
                count("mapped", e.mapped)});
}

// ---- QueryStateError

using QSE = QueryStateError;

Report report(const QSE::NonElementAtomIdentity& e) {
  return plain(cat("query atom row ", e.position, " (id ", e.atom,
                   ") has non-Element atomic number ",
                   e.atomic_number, ", which cannot align with concrete topology"),
               {count("position", e.position), id("atom", e.atom),
                count("atomic_number", e.atomic_number)});
}
Report report(const QSE::AtomCount& e) {
  return plain(cat("query atom state has ", e.actual, " rows, expected ", e.expected),
               {count("actual", e.actual), count("expected", e.expected)});
}
Report report(const QSE::BondCount& e) {
  return plain(cat("query bond state has ", e.actual, " rows, expected ", e.expected),
               {count("actual", e.actual), count("expected", e.expected)});
}
Report report(const QSE::AtomId& e) {
  return plain(cat("query atom row ", e.position, " has id ", debug_string(e.actual),
                   ", expected ", debug_string(e.expected)),
               {count("position", e.position), id("actual", e.actual), id("expected", e.expected)});
}
Report report(const QSE::BondId& e) {
  return plain(cat("query bond row ", e.position, " has id ", debug_string(e.actual),
                   ", expected ", debug_string(e.expected)),
               {count("position", e.position), id("actual", e.actual), id("expected", e.expected)});
}
Report report(const QSE::BondEndpoints& e) {
  return plain(cat("query bond row ", e.position, " has endpoints ",
                   debug_string(e.actual.first, e.actual.second), ", expected topology endpoints ",
                   debug_string(e.expected.first, e.expected.second)),
               {count("position", e.position), endpoints("actual", e.actual),
                endpoints("expected", e.expected)});
}
Report report(const QSE::Mapping& e) {
  return wrapping(cat("query-state mapping is invalid: ", e.source.message()), e.source);
}
Report report(const QSE::AppendedRow& e) {
  return plain(cat("query-state mapping appends ", e.entity, " row ", e.position,
                   ", which has no source query row"),
               {text("entity", e.entity), count("position", e.position)});
}
Report report(const QSE::AppendedRowCount& e) {
  return plain(cat("query-state mapping supplied ", e.actual, " appended ", e.entity,
                   " rows, expected ", e.expected),
               {text("entity", e.entity), count("actual", e.actual),
                count("expected", e.expected)});
}

// ---- BondListError

using BLE = BondListError;

Report report(const BLE::BondAtomOutOfRange& e) {
  return plain(cat("bond ", e.bond, " ", e.endpoint, " atom index ", e.atom,
                   " is out of range for ", e.atom_count, " atoms"),
               {id("bond", e.bond), text("endpoint", e.endpoint), id("atom", e.atom),
                count("atom_count", e.atom_count)});
}
Report report(const BLE::DuplicateBondId& e) {
  return plain(cat("bond id ", e.bond, " is repeated at positions ", e.first_position, " and ",
                   e.second_position),
               {id("bond", e.bond), count("first_position", e.first_position),
                count("second_position", e.second_position)});
}
Report report(const BLE::DuplicateEdge& e) {
  return plain(cat("bonds ", e.first_bond, " and ", e.second_bond, " repeat edge ", e.begin, "-",
                   e.end),
               {id("first_bond", e.first_bond), id("second_bond", e.second_bond),
                id("begin", e.begin), id("end", e.end)});
}

// ---- AtomValenceError

using AVE = AtomValenceError;

Report report(const AVE::PiElectronExplicitValenceCacheNotInitialized& e) {
  return plain("getValence(ValenceType::EXPLICIT) called without call to calcExplicitValence()",
               {id("atom", e.atom)});
}
Report report(const AVE::PiElectronInvariant& e) {
  return plain("explicit valence exceeds atom degree",
               {id("atom", e.atom), signed_value("explicit_valence", e.explicit_valence),
                count("physical_bonds", e.physical_bonds)});
}
Report report(const AVE::InvalidValence& e) {
  return plain(e.message, {text("message", e.message), optional_signed("calculated", e.calculated),
                           text("reason", e.reason), id("atom", e.atom),
                           enum_name("phase", name(e.phase)),
                           count("atomic_number", e.atomic_number),
                           signed_value("formal_charge", e.formal_charge)});
}
Report report(const AVE::InvalidTopology& e) {
  Report r = plain(cat("invalid topology: ", e.source.message()), {inner("source", e.source)});
  r.source = &e.source;
  return r;
}
Report report(const AVE::AtomOutOfRange& e) {
  return plain(cat("atom ", e.atom, " is out of range for ", e.atom_count, " atoms"),
               {id("atom", e.atom), count("atom_count", e.atom_count)});
}
Report report(const AVE::AdjacencyAtomOutOfRange& e) {
  return plain(cat("adjacency for atom ", e.atom, " references neighbor atom row ",
                   e.neighbor_atom, ", out of range for ", e.atom_count, " atoms"),
               {id("atom", e.atom), id("neighbor_atom", e.neighbor_atom),
                count("atom_count", e.atom_count)});
}
Report report(const AVE::AdjacencyBondOutOfRange& e) {
  return plain(cat("adjacency for atom ", e.atom, " references bond ", e.bond,
                   ", out of range for ", e.bond_count, " bonds"),
               {id("atom", e.atom), id("bond", e.bond), count("bond_count", e.bond_count)});
}
Report report(const AVE::AdjacencyEndpointMismatch& e) {
  return plain(cat("adjacency for atom ", e.atom, " references neighbor row ", e.neighbor_atom,
                   " through bond ", e.bond, ", but that bond has endpoints ", e.begin, "-",
                   e.end),
               {id("atom", e.atom), id("neighbor_atom", e.neighbor_atom), id("bond", e.bond),
                id("begin", e.begin), id("end", e.end)});
}
Report report(const AVE::InvalidExplicitValenceInput& e) {
  return plain(cat("explicit valence input for atom ", e.atom, " must be nonnegative, got ",
                   e.value),
               {id("atom", e.atom), signed_value("value", e.value)});
}
Report report(const AVE::PeriodicTableLookup& e) {
  return plain(cat("periodic-table field ", e.field, " is unavailable for atomic number ",
                   e.atomic_number),
               {count("atomic_number", e.atomic_number), text("field", e.field)});
}
Report report(const AVE::ExplicitValenceCacheNotInitialized& e) {
  return plain(cat("explicit valence is not available for atom ", e.atom), {id("atom", e.atom)});
}
Report report(const AVE::ImplicitValenceCacheNotInitialized& e) {
  return plain(cat("implicit valence is not available for atom ", e.atom), {id("atom", e.atom)});
}
Report report(const AVE::HydrogenCountOverflow& e) {
  return plain(cat("hydrogen count overflow at atom ", e.atom, ": explicit=", e.explicit_count,
                   ", implicit=", e.implicit_count, ", neighbor_hydrogens=",
                   e.neighbor_hydrogens),
               {id("atom", e.atom), signed_value("explicit", e.explicit_count),
                signed_value("implicit", e.implicit_count),
                signed_value("neighbor_hydrogens", e.neighbor_hydrogens)});
}
Report report(const AVE::BadBondType& e) {
  return plain("Bad bond type",
               {optional_id("bond", e.bond), enum_name("order", name(e.order))});
}

// ---- AtomPropertyError, BondPropertyError

Report report(const AtomPropertyError::EmptyKey&) {
  return plain("atom property key cannot be empty");
}
Report report(const AtomPropertyError::ComputedListKind& e) {
  return wrapping(cat("computed property list has the wrong value kind: ", e.source.message()),
                  e.source);
}
Report report(const BondPropertyError::EmptyPropertyKey&) {
  return plain("bond property key cannot be empty");
}
Report report(const BondPropertyError::StereoAtomsRequired&) {
  return plain("CIS/TRANS bond stereo requires two reference atoms");
}
Report report(const BondPropertyError::ComputedListKind& e) {
  return wrapping(cat("computed property list has the wrong value kind: ", e.source.message()),
                  e.source);
}

// ---- DecimalPrefixError

Report report(const DecimalPrefixError::InvalidArgument&) {
  return plain("no decimal prefix was found");
}
Report report(const DecimalPrefixError::OutOfRange&) {
  return plain("decimal value is outside the binary64 range");
}
Report report(const DecimalPrefixError::UnrepresentableEndpoint&) {
  return plain("truncated decimal value is outside the u32 range");
}

// ---- CipPropertyError

Report report(const CipPropertyError::Property& e) {
  return wrapping(e.source.message(), e.source);
}
Report report(const CipPropertyError::InvalidNeighborOrder& e) {
  return plain(cat("invalid stored CIP neighbor order ", debug_string(e.value), ": ", e.detail),
               {property_text("value", e.value), text("detail", e.detail)});
}
Report report(const CipPropertyError::InvalidStoredDescriptor& e) {
  return plain(cat("invalid stored modern CIP descriptor ", debug_string(e.value)),
               {property_text("value", e.value)});
}

// ---- TopologyEditError

using TEE = TopologyEditError;

Report report(const TEE::StereoGroup& e) { return wrapping(e.source.message(), e.source); }
Report report(const TEE::Coordinate& e) {
  return wrapping(cat("source coordinate edit failed: ", e.source.message()), e.source);
}
Report report(const TEE::MoleculeProperty& e) {
  return wrapping(cat("molecule property operation failed: ", e.source.message()), e.source);
}
Report report(const TEE::AtomProperty& e) {
  return wrapping(cat("atom property operation failed: ", e.source.message()), e.source);
}
Report report(const TEE::SourceGroupParentCycle& e) {
  return plain(cat("source SubstanceGroup ", debug_string(e.group),
                   " has a cyclic raw PARENT hierarchy"),
               {id("group", e.group)});
}
Report report(const TEE::InvalidSource& e) {
  return wrapping(cat("invalid source topology: ", e.source.message()), e.source);
}
Report report(const TEE::AtomOutOfRange& e) {
  return plain(cat("atom ", e.atom, " is out of range for ", e.atom_count, " atoms"),
               {id("atom", e.atom), count("atom_count", e.atom_count)});
}
Report report(const TEE::BondOutOfRange& e) {
  return plain(cat("bond ", e.bond, " is out of range for ", e.bond_count, " bonds"),
               {id("bond", e.bond), count("bond_count", e.bond_count)});
}
Report report(const TEE::BondEndPointsParse& e) {
  Report r = plain(cat("ENDPTS token ", e.token_index, " ", debug_string(e.token), " on bond ",
                       e.bond, " failed: ", e.kind.message()),
                   {id("bond", e.bond), count("token_index", e.token_index),
                    property_text("token", e.token), inner("kind", e.kind)});
  r.source = &e.kind;
  return r;
}
Report report(const TEE::IncompleteSourceBatchMasks&) {
  return plain("source batch atom and bond masks must both be active");
}
Report report(const TEE::NullBondAtom&) { return plain("NULL atom passed in"); }
Report report(const TEE::DuplicateBond& e) {
  return plain(cat("bond ", e.begin, "-", e.end, " already exists"),
               {id("begin", e.begin), id("end", e.end)});
}
Report report(const TEE::InvalidBond& e) {
  return wrapping(cat("invalid bond: ", e.source.message()), e.source);
}
Report report(const TEE::PermutationLength& e) {
  return plain(cat("atom permutation has length ", e.actual, ", expected ", e.expected),
               {count("actual", e.actual), count("expected", e.expected)});
}
Report report(const TEE::PermutationAtomOutOfRange& e) {
  return plain(cat("atom permutation position ", e.position, " references atom ", e.atom,
                   ", out of range for ", e.atom_count, " atoms"),
               {count("position", e.position), id("atom", e.atom),
                count("atom_count", e.atom_count)});
}
Report report(const TEE::PermutationDuplicateAtom& e) {
  return plain(cat("atom permutation position ", e.position, " repeats atom ", e.atom),
               {count("position", e.position), id("atom", e.atom)});
}
Report report(const TEE::InvalidMapping& e) {
  return wrapping(cat("invalid topology mapping: ", e.source.message()), e.source);
}
Report report(const TEE::TemplateAttachmentRemap& e) {
  Report r = plain(cat("atom ", e.carrier, " template attachment remap failed: ",
                       e.source.message()),
                   {id("carrier", e.carrier), inner("source", e.source)});
  r.source = &e.source;
  return r;
}
Report report(const TEE::InvalidResult& e) {
  return wrapping(cat("invalid edited topology: ", e.source.message()), e.source);
}

template <class Variant>
Report report_of(const Variant& variant) {
  return std::visit([](const auto& kind) { return report(kind); }, variant);
}

template <class Variant>
std::string_view kind_name_of(const Variant& variant) {
  return std::visit([](const auto& kind) { return std::decay_t<decltype(kind)>::name; }, variant);
}

}  // namespace

// The members shared by every variant error class.
#define TARVEX_DEFINE_MODEL_ERROR(Type)                                                   \
  std::string_view Type::type_name() const { return #Type; }                             \
  std::string_view Type::variant_name() const { return kind_name_of(variant_); }         \
  std::string Type::message() const { return report_of(variant_).message; }              \
  std::string Type::debug() const { return debug_of(variant_name(), report_of(variant_)); } \
  const Error* Type::source() const { return report_of(variant_).source; }               \
  std::vector<ErrorField> Type::fields() const { return fields_of(report_of(variant_)); }

TARVEX_DEFINE_MODEL_ERROR(PropertyStoreError)
TARVEX_DEFINE_MODEL_ERROR(StereoGroupMemberError)
TARVEX_DEFINE_MODEL_ERROR(TemplateAttachmentOrderError)
TARVEX_DEFINE_MODEL_ERROR(TopologyError)
TARVEX_DEFINE_MODEL_ERROR(CoordinateBlockError)
TARVEX_DEFINE_MODEL_ERROR(QueryGraphError)
TARVEX_DEFINE_MODEL_ERROR(IndexMappingError)
TARVEX_DEFINE_MODEL_ERROR(QueryStateError)
TARVEX_DEFINE_MODEL_ERROR(BondListError)
TARVEX_DEFINE_MODEL_ERROR(AtomValenceError)
TARVEX_DEFINE_MODEL_ERROR(AtomPropertyError)
TARVEX_DEFINE_MODEL_ERROR(BondPropertyError)
TARVEX_DEFINE_MODEL_ERROR(DecimalPrefixError)
TARVEX_DEFINE_MODEL_ERROR(CipPropertyError)
TARVEX_DEFINE_MODEL_ERROR(TopologyEditError)

#undef TARVEX_DEFINE_MODEL_ERROR

// ---- The two plain records.

std::string_view PropertyValueError::type_name() const { return "PropertyValueError"; }
std::string_view PropertyValueError::variant_name() const { return "PropertyValueError"; }
std::string PropertyValueError::message() const {
  return cat("property value has kind ", name(actual), ", expected ", name(expected));
}
std::string PropertyValueError::debug() const {
  return cat("PropertyValueError { expected: ", name(expected), ", actual: ", name(actual), " }");
}
std::vector<ErrorField> PropertyValueError::fields() const {
  return {{"expected", std::string(name(expected))}, {"actual", std::string(name(actual))}};
}

std::string_view NonElementAtomicNumber::type_name() const { return "NonElementAtomicNumber"; }
std::string_view NonElementAtomicNumber::variant_name() const { return "NonElementAtomicNumber"; }
std::string NonElementAtomicNumber::message() const {
  return cat("query atom ", atom, " has non-Element atomic number ", atomic_number);
}
std::string NonElementAtomicNumber::debug() const {
  return cat("NonElementAtomicNumber { atom: ", debug_string(atom),
             ", atomic_number: ", atomic_number, " }");
}
std::vector<ErrorField> NonElementAtomicNumber::fields() const {
  return {{"atom", atom.value}, {"atomic_number", static_cast<std::uint64_t>(atomic_number)}};
}

std::string_view name(ValencePhase phase) {
  switch (phase) {
    case ValencePhase::EffectiveAtomicNumber:
      return "EffectiveAtomicNumber";
    case ValencePhase::Explicit:
      return "Explicit";
    case ValencePhase::Implicit:
      return "Implicit";
  }
  return "<invalid>";
}

}  // namespace tarvex::model
