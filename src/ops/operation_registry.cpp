/*
 * Parses four embedded text tables into one immutable registry and answers lookups on it. The
 * first call to a lookup builds everything: records are read first, then parameter and field rows
 * are matched to them by semantic id, and spans into the shared vectors are set once those vectors
 * have stopped growing. Property rows are read last and stay a separate list, searched by owner.
 * Malformed rows are reported through table_text::fault with the table name and line. Afterwards
 * lookups are linear scans that return views and pointers into the registry.
 */
#include "ops/operation_registry.hpp"

#include <array>
#include <deque>
#include <string>
#include <vector>

#include "ops/table_text.hpp"

namespace tarvex::embedded {
// The extern is needed: a const variable at namespace scope otherwise has internal linkage, and
// these names would not refer to the embedded text.
extern const std::string_view operation_registry_tsv;
extern const std::string_view operation_registry_parameters_tsv;
extern const std::string_view operation_registry_fields_tsv;
extern const std::string_view operation_registry_properties_tsv;
}  // namespace tarvex::embedded

namespace tarvex::ops {
namespace {

constexpr std::string_view kRecordTable = "operation_registry";
constexpr std::string_view kParameterTable = "operation_registry_parameters";
constexpr std::string_view kFieldTable = "operation_registry_fields";
constexpr std::string_view kPropertyTable = "operation_registry_properties";

// Each of these arrays lists its words in the order of the enumerators in the header. The same
// array serves for reading table cells and for manifest_name, so an enum and its array must change
// together.
constexpr std::array<std::string_view, 2> kItemNames{"type", "callable"};
constexpr std::array<std::string_view, 3> kOwnerNames{"molecule", "module", "type"};
constexpr std::array<std::string_view, 5> kRoleNames{"value", "parameter", "parameter_selector",
                                                     "result", "error"};
constexpr std::array<std::string_view, 2> kPropertyNames{"getter", "setter"};
constexpr std::array<std::string_view, 3> kReceiverNames{"Shared", "Mutable", "Owned"};

// Positions of the cells in a record row. The last enumerator is no column but their count, 13,
// which parse_rows receives as the row width; a new column goes before it and at the same place in
// the table.
enum RecordColumn : std::size_t {
  kSemanticId,
  kRustPath,
  kPythonName,
  kPythonNativeName,
  kJavascriptName,
  kPythonProperty,
  kRecordFeature,
  kRequiredCapabilities,
  kItem,
  kOwner,
  kRole,
  kReceiver,
  kRecordOutput,
  kRecordColumns,
};

using table_text::enum_cell;
using table_text::enum_name;

// Owns the storage that the records point into. Records hold spans over parameters, fields and
// capabilities, and fields hold spans over aliases, so none of these vectors may grow once the
// spans are taken.
struct RegistryTables {
  std::vector<RegistryRecord> records;
  std::vector<ParameterRow> parameters;
  std::vector<FieldRow> fields;
  std::vector<std::string_view> capabilities;
  std::vector<std::string_view> aliases;
  std::vector<PropertyRow> properties;
  // Texts that are not verbatim slices of the embedded tables.
  std::deque<std::string> owned_texts;
};

// A line break inside a declaration is written "\n" in the table.
std::string_view unescape(RegistryTables& tables, std::string_view cell) {
  // The usual case costs no copy: the result is the cell itself, a view of the embedded text.
  if (cell.find("\\n") == std::string_view::npos) return cell;
  std::string text;
  for (std::size_t i = 0; i < cell.size(); ++i) {
    // The four characters a, backslash, n, b become three: a, line break, b. A backslash before
    // another character, or at the very end of the cell, is kept as it stands.
    if (cell[i] == '\\' && i + 1 < cell.size() && cell[i + 1] == 'n') {
      text.push_back('\n');
      ++i;
    } else {
      text.push_back(cell[i]);
    }
  }
  // The returned view points into the stored string. Appending to a deque leaves its existing
  // elements in place, so earlier views stay valid; a vector would move its strings when it grows
  // and break them.
  return tables.owned_texts.emplace_back(std::move(text));
}

// Rows of a side table grouped by their first cell, each group contiguous
// and the groups in registry order.
struct Group {
  // The zero defaults stand for a record without rows and give a valid empty subspan.
  std::size_t first = 0;
  std::size_t count = 0;
};

// Matches rows to records in one pass with a cursor that moves forward only. With records A, B, C
// and rows A, A, C the groups are {0, 2}, {0, 0} and {2, 1}. The callback runs once for each
// accepted row in row order, so if it appends one element per call to an empty vector, the row
// indexes in a group are also indexes into that vector.
template <class Make>
std::vector<Group> group_rows(std::string_view table, const std::vector<table_text::Row>& rows,
                              const std::vector<RegistryRecord>& records, Make make) {
  std::vector<Group> groups(records.size());
  std::size_t record = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::string_view owner = rows[i].cells[0];
    // A repeated owner extends the group at the cursor, so the record search runs just at the
    // start of a group.
    if (i > 0 && owner == rows[i - 1].cells[0]) {
      ++groups[record].count;
      make(rows[i]);
      continue;
    }
    while (record < records.size() && records[record].semantic_id != owner) ++record;
    // An unknown owner, or one that lies behind the cursor, drives the cursor to the end and is
    // reported here. The end test comes first because groups has no element at that position, and
    // the assignment below relies on fault not returning.
    if (record == records.size() || groups[record].count != 0) {
      table_text::fault(table, rows[i].line,
                        "rows of \"" + std::string(owner) + "\" out of registry order");
    }
    groups[record] = {i, 1};
    make(rows[i]);
  }
  return groups;
}

// Fills in what a single row can tell. The capability, parameter and field spans stay unset, since
// their vectors are still growing; build_registry_tables adds them afterwards.
RegistryRecord record_from_row(RegistryTables& tables, const table_text::Row& row) {
  RegistryRecord record;
  record.semantic_id = row.cells[kSemanticId];
  record.rust_path = unescape(tables, row.cells[kRustPath]);
  record.python_name = row.cells[kPythonName];
  record.python_native_name = table_text::optional_cell(row, kPythonNativeName);
  record.javascript_name = row.cells[kJavascriptName];
  record.python_property =
      enum_cell<PythonProperty>(kRecordTable, row, kPythonProperty, kPropertyNames, true);
  record.feature = row.cells[kRecordFeature];
  // The final false makes the cell mandatory, which is why the result is dereferenced without a
  // test. Optional cells pass true and keep the std::optional.
  record.item = *enum_cell<RegistryItem>(kRecordTable, row, kItem, kItemNames, false);
  record.owner = *enum_cell<RegistryOwner>(kRecordTable, row, kOwner, kOwnerNames, false);
  record.role = enum_cell<TypeRole>(kRecordTable, row, kRole, kRoleNames, true);
  // Compares two conditions for equality, so it rejects both a callable with a role and a type
  // without one.
  if (record.role.has_value() != (record.item == RegistryItem::Type)) {
    table_text::fault(kRecordTable, row.line, "a role belongs to type records only");
  }
  if (record.item == RegistryItem::Callable) {
    CallSignature signature;
    signature.receiver = enum_cell<Receiver>(kRecordTable, row, kReceiver, kReceiverNames, true);
    signature.output = unescape(tables, row.cells[kRecordOutput]);
    record.signature = signature;
  } else if (row.cells[kReceiver] != "-" || row.cells[kRecordOutput] != "-") {
    table_text::fault(kRecordTable, row.line, "a type record has no call signature");
  }
  return record;
}

// Property rows are grouped by owner, so each owner's rows form one range.
void read_properties(RegistryTables& tables) {
  // property_rows_of returns a single range per owner, so scattered rows of one owner would be
  // partly lost to it. That is why contiguity is checked while reading.
  const auto rows =
      table_text::parse_rows(kPropertyTable, embedded::operation_registry_properties_tsv, 3);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::string_view owner = rows[i].cells[0];
    const bool continues = i > 0 && owner == rows[i - 1].cells[0];
    // Runs at the start of a group and looks back over all earlier rows. Owners A, B, A are
    // rejected at the third row, while A, A, B pass.
    for (std::size_t j = 0; !continues && j < i; ++j) {
      if (rows[j].cells[0] == owner) {
        table_text::fault(kPropertyTable, rows[i].line, "rows of one owner must be contiguous");
      }
    }
    constexpr std::string_view kTypePrefix = "types.";
    if (!owner.starts_with(kTypePrefix)) {
      table_text::fault(kPropertyTable, rows[i].line, "owner is not a type record");
    }
    // Owner "types.Foo" with the name "bar" gives "crate :: Foo :: bar". The text exists in no
    // table, so it is stored in owned_texts and the row keeps a view of it.
    std::string path = "crate :: ";
    path += owner.substr(kTypePrefix.size());
    path += " :: ";
    path += rows[i].cells[1];
    const std::string_view stored = tables.owned_texts.emplace_back(std::move(path));
    tables.properties.push_back({owner, rows[i].cells[1], stored, rows[i].cells[2]});
  }
}

const RegistryTables* build_registry_tables() {
  auto* tables = new RegistryTables;
  const auto record_rows =
      table_text::parse_rows(kRecordTable, embedded::operation_registry_tsv, kRecordColumns);
  std::vector<Group> capability_groups;
  for (const auto& row : record_rows) {
    tables->records.push_back(record_from_row(*tables, row));
    const auto parts = table_text::split_cell(row.cells[kRequiredCapabilities], ',');
    // The offset is taken before the parts are appended. With 3 capabilities already stored, a row
    // that lists two more gets {3, 2}. Offsets survive a reallocation of the vector; a span taken
    // here would not.
    capability_groups.push_back({tables->capabilities.size(), parts.size()});
    tables->capabilities.insert(tables->capabilities.end(), parts.begin(), parts.end());
  }

  const auto parameter_rows =
      table_text::parse_rows(kParameterTable, embedded::operation_registry_parameters_tsv, 4);
  tables->parameters.reserve(parameter_rows.size());
  // Parameters are appended one per row, so a group's first and count apply directly to the
  // parameters vector.
  const auto parameter_groups =
      group_rows(kParameterTable, parameter_rows, tables->records, [&](const table_text::Row& row) {
        tables->parameters.push_back(
            {row.cells[1], unescape(*tables, row.cells[2]), table_text::optional_cell(row, 3)});
      });

  const auto field_rows =
      table_text::parse_rows(kFieldTable, embedded::operation_registry_fields_tsv, 7);
  tables->fields.reserve(field_rows.size());
  std::vector<Group> alias_groups;
  const auto field_groups =
      group_rows(kFieldTable, field_rows, tables->records, [&](const table_text::Row& row) {
        const auto parts = table_text::split_cell(row.cells[4], ',');
        alias_groups.push_back({tables->aliases.size(), parts.size()});
        tables->aliases.insert(tables->aliases.end(), parts.begin(), parts.end());
        // The empty braces leave the aliases span blank; it is filled in below from alias_groups,
        // which gets one entry for each field in the same order.
        tables->fields.push_back({row.cells[1], row.cells[2], row.cells[3], {},
                                  table_text::optional_cell(row, 5),
                                  table_text::optional_cell(row, 6)});
      });
  // Spans are taken only now that the storage no longer moves.
  for (std::size_t i = 0; i < tables->fields.size(); ++i) {
    tables->fields[i].aliases =
        std::span(tables->aliases).subspan(alias_groups[i].first, alias_groups[i].count);
  }
  for (std::size_t i = 0; i < tables->records.size(); ++i) {
    RegistryRecord& record = tables->records[i];
    record.required_capabilities = std::span(tables->capabilities)
                                       .subspan(capability_groups[i].first,
                                                capability_groups[i].count);
    const Group& parameters = parameter_groups[i];
    // A callable without parameter rows gets an empty span. For a type record a non-zero count is
    // an error, and it also guarantees that parameters.first is a real row whose line can be
    // reported.
    if (record.signature) {
      record.signature->parameters =
          std::span(tables->parameters).subspan(parameters.first, parameters.count);
    } else if (parameters.count != 0) {
      table_text::fault(kParameterTable, parameter_rows[parameters.first].line,
                        "parameters given for a type record");
    }
    const Group& fields = field_groups[i];
    // The optional is set even when the count is 0, so a parameter class without fields has an
    // empty list rather than none.
    if (record.role == TypeRole::Parameter) {
      record.python_fields = std::span(tables->fields).subspan(fields.first, fields.count);
    } else if (fields.count != 0) {
      table_text::fault(kFieldTable, field_rows[fields.first].line,
                        "fields given for a record that is not a parameter class");
    }
  }
  read_properties(*tables);
  return tables;
}

// Kept for the life of the process; nothing that reads the registry may see
// it torn down during exit.
const RegistryTables& registry_tables() {
  // Initialization of a local static runs once even when several threads arrive together. Since
  // the static is a plain pointer, no destructor runs for the tables at exit.
  static const RegistryTables* const instance = build_registry_tables();
  return *instance;
}

}  // namespace

std::string_view manifest_name(RegistryItem value) { return enum_name(kItemNames, value); }
std::string_view manifest_name(RegistryOwner value) { return enum_name(kOwnerNames, value); }
std::string_view manifest_name(TypeRole value) { return enum_name(kRoleNames, value); }
std::string_view manifest_name(PythonProperty value) { return enum_name(kPropertyNames, value); }
std::string_view manifest_name(Receiver value) { return enum_name(kReceiverNames, value); }

std::string_view RegistryLookupError::message() const {
  switch (kind) {
    case Kind::MissingConstructor:
      return "registered persistent parameter constructor";
    case Kind::NotCallable:
      return "constructor is callable";
    case Kind::MissingParameter:
      return "registered parameter";
    case Kind::MissingDefault:
      return "persistent parameter must declare its default";
  }
  // Reached just for a kind value outside the four enumerators. The switch has no default, so
  // compilers can warn when a new enumerator is not handled.
  return "registered persistent parameter constructor";
}

std::span<const RegistryRecord> registry_records() { return registry_tables().records; }

// Scans from the front, so the first of several equal ids wins. The pointer stays valid because
// the records no longer change after the build.
const RegistryRecord* find_registry_record(std::string_view semantic_id) {
  for (const RegistryRecord& record : registry_records()) {
    if (record.semantic_id == semantic_id) return &record;
  }
  return nullptr;
}

const RegistryRecord* find_type_record(std::string_view python_name) {
  for (const RegistryRecord& record : registry_records()) {
    // The item test keeps a callable with the same Python name from hiding the type.
    if (record.item == RegistryItem::Type && record.python_name == python_name) return &record;
  }
  return nullptr;
}

// Finds the first row of the owner and then the end of its run. With owners A, A, B a request for
// B gives first 2 and last 3, one row. For an unknown owner both stop at the table size, and the
// result is an empty span.
std::span<const PropertyRow> property_rows_of(std::string_view owner_semantic_id) {
  const std::span<const PropertyRow> rows = registry_tables().properties;
  std::size_t first = 0;
  while (first < rows.size() && rows[first].owner != owner_semantic_id) ++first;
  std::size_t last = first;
  while (last < rows.size() && rows[last].owner == owner_semantic_id) ++last;
  return rows.subspan(first, last - first);
}

std::expected<std::string_view, RegistryLookupError> constructor_parameter_default(
    std::string_view constructor_id, std::string_view parameter) {
  using Kind = RegistryLookupError::Kind;
  const RegistryRecord* record = find_registry_record(constructor_id);
  if (record == nullptr) return std::unexpected(RegistryLookupError{Kind::MissingConstructor});
  if (!record->signature) return std::unexpected(RegistryLookupError{Kind::NotCallable});
  for (const ParameterRow& row : record->signature->parameters) {
    if (row.name != parameter) continue;
    // The first parameter with a matching name decides the outcome: without a default it reports
    // MissingDefault and the search does not go on. MissingParameter therefore means that no name
    // matched at all.
    if (!row.default_value) return std::unexpected(RegistryLookupError{Kind::MissingDefault});
    return *row.default_value;
  }
  return std::unexpected(RegistryLookupError{Kind::MissingParameter});
}

}  // namespace tarvex::ops
