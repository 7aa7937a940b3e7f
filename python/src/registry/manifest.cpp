/*
 * Builds one JSON text that describes the operations and types of the registry to the language
 * bindings. The constructors are collected first, then each registry record becomes an entry in
 * registry order, and the fixed tables for keywords, adapters and aliases follow. Aliases for
 * JavaScript are resolved against the finished entries, so the entries must exist before them and
 * may be moved into the document only afterwards. Type paths are compared with their white space
 * removed, because the same path can be spaced differently in two records.
 */
#include "python/src/registry/manifest.hpp"

#include <array>
#include <nlohmann/json.hpp>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "python/src/machinery/module_support.hpp"
#include "ops/operation_registry.hpp"

namespace tarvex::py {
namespace {

using Json = nlohmann::ordered_json;
namespace ops = tarvex::ops;

// Module-level shortcuts to class factories, with the name other language
// bindings give the same target ("" where they have none).
struct ConvenienceAlias {
  // The alias name, written unchanged to both alias lists; only the target differs between the
  // languages.
  std::string_view name;
  // Also the semantic_id by which the registry entry is found when a JavaScript alias is written.
  std::string_view target;
  // When empty, the row appears only under python_aliases and its target is not looked up.
  std::string_view javascript_target;
};

constexpr std::array<ConvenienceAlias, 16> kConvenienceAliases{{
    {"bio_from_pdb", "BioStructure.from_pdb", "BioStructure.fromPdb"},
    {"bio_from_mmcif", "BioStructure.from_mmcif", "BioStructure.fromMmcif"},
    {"protein_from_pdb", "Protein.from_pdb", "Protein.fromPdb"},
    {"protein_from_mmcif", "Protein.from_mmcif", "Protein.fromMmcif"},
    {"mol_from_orvane", "Molecule.from_orvane", ""},
    {"mol_from_sdf", "Molecule.from_sdf", "Molecule.fromSdf"},
    {"mol_from_smiles", "Molecule.from_smiles", "Molecule.fromSmiles"},
    {"mol_from_binary", "Molecule.from_binary", "Molecule.fromBinary"},
    {"mol_from_xyz_block", "Molecule.from_xyz_block", "Molecule.fromXyzBlock"},
    {"mol_from_mol2", "Molecule.from_mol2", "Molecule.fromMol2"},
    {"mol_from_mol", "Molecule.from_mol", "Molecule.fromMol"},
    {"mols_from_sdf_records", "MoleculeBatch.from_sdf_records", "MoleculeBatch.fromSdfRecords"},
    {"mols_from_records", "MoleculeBatch.from_records", "MoleculeBatch.fromRecords"},
    {"mols_from_smiles_list", "MoleculeBatch.from_smiles_list", "MoleculeBatch.fromSmilesList"},
    {"reaction_from_smirks", "Reaction.from_smirks", "Reaction.fromSmirks"},
    {"mol_from_inchi", "Molecule.from_inchi", "Molecule.fromInchi"},
}};

// Short forms whose configured form carries no `_with_params` suffix, and the
// constructor that builds the configuration from keywords.
struct KeywordOptIn {
  // These rows are copied to the output as written, with no lookup in the registry, so renaming an
  // operation there means editing its row here too.
  std::string_view semantic_id;
  std::string_view constructor;
  // The operation that takes the built configuration. It may be the short form itself, as in the
  // Reaction.run row.
  std::string_view target;
};

constexpr std::array<KeywordOptIn, 4> kKeywordOptIns{{
    {"Molecule.mmff_force_field", "MmffForceFieldParams.new",
     "Molecule.mmff_force_field_with_params"},
    {"Molecule.uff_force_field", "UffForceFieldParams.new", "Molecule.uff_force_field_with_params"},
    {"MolecularForceField.minimize_", "ForceFieldMinimizeParams.new",
     "MolecularForceField.minimize_with_params_"},
    {"Reaction.run", "ReactionRunParams.new", "Reaction.run"},
}};

// Conversions to and from foreign objects, and the operations they rely on.
struct Adapter {
  std::string_view type_semantic_id;
  std::string_view name;
  // A view of one of the constant arrays below, which must have static storage because the adapter
  // does not own its targets.
  std::span<const std::string_view> targets;
};

constexpr std::array<std::string_view, 2> kToNumpyTargets{"Fingerprint.n_bits",
                                                          "Fingerprint.on_bits"};
constexpr std::array<std::string_view, 5> kFromOrvaneTargets{
    "MoleculeBuilder.from_parts", "MoleculeBuilder.add_3d_conformer", "MoleculeBuilder.build",
    "Molecule.with_assigned_valence", "Molecule.sanitize"};
const std::array<Adapter, 2> kAdapters{{
    {"types.Fingerprint", "to_numpy", kToNumpyTargets},
    {"types.Molecule", "from_orvane", kFromOrvaneTargets},
}};

// The length of the White_Space code point starting at text[i], or 0.
std::size_t white_space_length(std::string_view text, std::size_t i) {
  // Reads past the end yield 0, which matches none of the tests below. A sequence cut off at the
  // end of the text, such as E2 80, is thus reported as no white space instead of being read out
  // of bounds.
  const auto byte = [&](std::size_t k) {
    return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0U;
  };
  const unsigned char first = byte(0);
  if (first == ' ' || (first >= 0x09 && first <= 0x0D)) return 1;
  if (first == 0xC2 && (byte(1) == 0x85 || byte(1) == 0xA0)) return 2;  // U+0085, U+00A0
  if (first == 0xE1 && byte(1) == 0x9A && byte(2) == 0x80) return 3;    // U+1680
  if (first == 0xE3 && byte(1) == 0x80 && byte(2) == 0x80) return 3;    // U+3000
  if (first != 0xE2) return 0;
  const unsigned char second = byte(1);
  const unsigned char third = byte(2);
  // The last byte selects the code point within the block: E2 80 8A is U+200A and counts, while E2
  // 80 8B is U+200B, a zero-width space without the White_Space property, and gives 0.
  if (second == 0x80 &&
      ((third >= 0x80 && third <= 0x8A) || third == 0xA8 || third == 0xA9 || third == 0xAF)) {
    return 3;  // U+2000..U+200A, U+2028, U+2029, U+202F
  }
  if (second == 0x81 && third == 0x9F) return 3;  // U+205F
  return 0;
}

// Keeps an absent text (JSON null) distinct from one that is present but empty (JSON "").
Json optional_text(const std::optional<std::string_view>& text) {
  return text ? Json(*text) : Json(nullptr);
}

Json parameter_objects(std::span<const ops::ParameterRow> rows) {
  // Starting from an explicit array makes an operation without parameters give [] and not null;
  // null is left for records that have no signature.
  Json list = Json::array();
  for (const ops::ParameterRow& row : rows) {
    list.push_back(
        {{"name", row.name}, {"type", row.type}, {"default", optional_text(row.default_value)}});
  }
  return list;
}

Json field_objects(std::span<const ops::FieldRow> rows) {
  Json list = Json::array();
  for (const ops::FieldRow& row : rows) {
    // Filled by push_back, so that no aliases gives [] and two aliases stay a list of two strings.
    Json aliases = Json::array();
    for (std::string_view alias : row.aliases) aliases.push_back(alias);
    list.push_back({{"name", row.name},
                    {"type", row.type},
                    {"rust_field", row.rust_field},
                    {"aliases", std::move(aliases)},
                    {"callback", optional_text(row.callback)},
                    {"default", optional_text(row.default_value)}});
  }
  return list;
}

// Static callables whose path ends in "::new", with their output text in
// comparable form, in registry order.
struct ConstructorCandidate {
  // Points into the registry and does not own the record.
  const ops::RegistryRecord* record;
  std::string output;
};

std::vector<ConstructorCandidate> constructor_candidates() {
  std::vector<ConstructorCandidate> candidates;
  for (const ops::RegistryRecord& record : ops::registry_records()) {
    // Drops records that are not callable and methods that need an instance.
    if (!record.signature || record.signature->receiver) continue;
    // White space goes first, so "crate :: Foo :: new" passes as "crate::Foo::new". A path ending
    // in "::new_default" does not pass.
    if (!without_white_space(record.rust_path).ends_with("::new")) continue;
    candidates.push_back({&record, without_white_space(record.signature->output)});
  }
  return candidates;
}

// The first constructor of a parameter class: a candidate whose output is
// the class itself.
const ops::RegistryRecord* matching_constructor(const ops::RegistryRecord& parameter_class,
                                                std::span<const ConstructorCandidate> candidates) {
  const std::string class_path = without_white_space(parameter_class.rust_path);
  for (const ConstructorCandidate& candidate : candidates) {
    // The whole output must equal the class path: for crate::Foo, a constructor returning "crate
    // :: Foo" matches, one returning "Result<crate::Foo, E>" does not. With several matches the
    // first in registry order wins.
    if (candidate.output == class_path) return candidate.record;
  }
  return nullptr;
}

Json entry_object(const ops::RegistryRecord& record,
                  std::span<const ConstructorCandidate> candidates) {
  // An ordered_json object keeps insertion order, so the order of these assignments is the order
  // of keys in the output.
  Json entry;
  entry["semantic_id"] = record.semantic_id;
  entry["rust_path"] = record.rust_path;
  entry["python_name"] = record.python_name;
  entry["python_native_name"] = optional_text(record.python_native_name);
  entry["python_fields"] =
      record.python_fields ? field_objects(*record.python_fields) : Json(nullptr);
  entry["javascript_name"] = record.javascript_name;
  entry["python_property"] =
      record.python_property ? Json(ops::manifest_name(*record.python_property)) : Json(nullptr);
  entry["feature"] = record.feature;
  Json capabilities = Json::array();
  for (std::string_view capability : record.required_capabilities)
    capabilities.push_back(capability);
  entry["required_capabilities"] = std::move(capabilities);
  // Also copied into the JavaScript aliases that point at this entry.
  entry["platform"] = record.feature == "cap-serialization" ? "native" : "all";
  entry["item"] = ops::manifest_name(record.item);
  entry["owner"] = ops::manifest_name(record.owner);
  entry["role"] = record.role ? Json(ops::manifest_name(*record.role)) : Json(nullptr);

  // An empty role compares unequal to Parameter, so records without a role skip the search and get
  // null for both constructor and fields.
  const ops::RegistryRecord* constructor =
      record.role == ops::TypeRole::Parameter ? matching_constructor(record, candidates) : nullptr;
  entry["constructor"] = constructor ? Json(constructor->semantic_id) : Json(nullptr);
  // The constructor's signature needs no check here, because constructor_candidates admits only
  // records that have one.
  entry["fields"] =
      constructor ? parameter_objects(constructor->signature->parameters) : Json(nullptr);

  if (record.signature) {
    entry["parameters"] = parameter_objects(record.signature->parameters);
    entry["output"] = record.signature->output;
    entry["receiver"] = record.signature->receiver
                            ? Json(ops::manifest_name(*record.signature->receiver))
                            : Json(nullptr);
  } else {
    // The three keys are written as null as well, so every entry has the same set of keys.
    entry["parameters"] = nullptr;
    entry["output"] = nullptr;
    entry["receiver"] = nullptr;
  }
  Json properties = Json::array();
  for (const ops::PropertyRow& row : ops::property_rows_of(record.semantic_id)) {
    properties.push_back({{"name", row.name}, {"type", row.type}});
  }
  entry["properties"] = std::move(properties);
  return entry;
}

}  // namespace

// Turns "Vec < u8 >" into "Vec<u8>". Other multi-byte characters are copied byte by byte and
// survive intact, since their continuation bytes never match the start of a white space sequence.
std::string without_white_space(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t skip = white_space_length(text, i);
    if (skip != 0) {
      i += skip;
      continue;
    }
    result.push_back(text[i]);
    ++i;
  }
  return result;
}

std::string binding_manifest_json() {
  const std::span<const ops::RegistryRecord> records = ops::registry_records();
  Json entries = Json::array();
  entries.get_ref<Json::array_t&>().reserve(records.size());
  // Collected once and shared by all entries, which saves a pass over the registry for each
  // parameter class.
  const std::vector<ConstructorCandidate> candidates = constructor_candidates();
  for (const ops::RegistryRecord& record : records)
    entries.push_back(entry_object(record, candidates));

  Json keywords = Json::array();
  for (const KeywordOptIn& row : kKeywordOptIns) {
    keywords.push_back({{"semantic_id", row.semantic_id},
                        {"constructor", row.constructor},
                        {"target", row.target}});
  }
  Json adapters = Json::array();
  for (const Adapter& row : kAdapters) {
    Json targets = Json::array();
    for (std::string_view target : row.targets) targets.push_back(target);
    adapters.push_back({{"type_semantic_id", row.type_semantic_id},
                        {"name", row.name},
                        {"targets", std::move(targets)}});
  }
  Json python_aliases = Json::array();
  Json javascript_aliases = Json::array();
  for (const ConvenienceAlias& row : kConvenienceAliases) {
    // Added before the JavaScript test, so every row reaches the Python list.
    python_aliases.push_back({{"name", row.name}, {"target", row.target}});
    if (row.javascript_target.empty()) continue;
    const Json* target_entry = nullptr;
    for (const Json& entry : entries) {
      // Matches the Python-style target, not the JavaScript one: bio_from_pdb is found through
      // "BioStructure.from_pdb" and then written with "BioStructure.fromPdb".
      if (entry["semantic_id"] == row.target) {
        target_entry = &entry;
        break;
      }
    }
    // The alias table is fixed data of the module; a target missing from the
    // registry is a fault of the module itself, which fails the import.
    if (target_entry == nullptr) {
      throw std::logic_error("convenience alias target is not registered: " +
                             std::string(row.target));
    }
    javascript_aliases.push_back({{"name", row.name},
                                  {"target", row.javascript_target},
                                  {"platform", (*target_entry)["platform"]}});
  }

  Json document;
  // The alias loop reads entries, so this move has to stay after it.
  document["entries"] = std::move(entries);
  // The outermost braces are the list and the next pair is one object, giving an array with a
  // single element.
  document["python_collections"] = Json::array(
      {{{"name", "FingerprintBatch"}, {"rust_output", "Vec<Option<crate::Fingerprint>>"}}});
  document["keywords"] = std::move(keywords);
  document["python_adapters"] = std::move(adapters);
  document["python_aliases"] = std::move(python_aliases);
  document["javascript_aliases"] = std::move(javascript_aliases);
  // Registry texts are UTF-8 already; a stray byte is replaced rather than
  // allowed to throw.
  return document.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace tarvex::py
