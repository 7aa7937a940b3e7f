/*
 * Checks the table of public types and callables against fixed totals, naming rules and sample
 * records. A few helpers restate the naming rules independently, and `record` looks up an entry by
 * semantic id for the tests that inspect single rows. Some tests scan the whole table for rules
 * that hold for each record, while others pin exceptions and lookups that must fail. The last two
 * tests tie the table to its neighbours: parameter classes to their constructors, and contract
 * operations to public callables.
 */
#include "ops/operation_registry.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <set>
#include <string>

#include "ops/contract.hpp"

namespace tarvex::ops {
namespace {

// Paths are stored with spaces between their tokens and sometimes with line breaks, so "crate ::
// Element" becomes "crate::Element" before two of them are compared.
std::string compact(std::string_view text) {
  std::string out;
  for (char c : text) {
    // The cast matters because std::isspace is undefined for negative values, which a plain char
    // can hold.
    if (!std::isspace(static_cast<unsigned char>(c))) out.push_back(c);
  }
  return out;
}

// The camelCase rule for callables: drop each underscore inside the name and
// upper-case what follows; a single trailing underscore stays.
std::string camel_case(std::string_view name) {
  // The trailing underscore is taken off before the loop, which would otherwise swallow it as a
  // word break, and is put back at the end.
  const bool trailing = name.ends_with('_');
  if (trailing) name.remove_suffix(1);
  std::string out;
  bool upper = false;
  for (char c : name) {
    if (c == '_') {
      upper = true;
      continue;
    }
    // Upper-casing applies to one character only, and a digit uses it up. "add_2d_coordinates_"
    // therefore gives "add2dCoordinates_", with the d after the 2 left in lower case.
    out.push_back(upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c);
    upper = false;
  }
  if (trailing) out.push_back('_');
  return out;
}

std::string_view member_of(std::string_view semantic_id) {
  // Splits at the first dot, so "types.Element" gives "Element". An id without a dot is returned
  // whole.
  const std::size_t dot = semantic_id.find('.');
  return dot == std::string_view::npos ? semantic_id : semantic_id.substr(dot + 1);
}

const RegistryRecord& record(std::string_view semantic_id) {
  const RegistryRecord* found = find_registry_record(semantic_id);
  // ASSERT macros need a function returning void, so a miss is recorded with ADD_FAILURE and the
  // first record stands in. The calling test goes on without a null reference, provided the
  // registry is not empty.
  if (found == nullptr) ADD_FAILURE() << "no record " << semantic_id;
  return found != nullptr ? *found : registry_records().front();
}

TEST(OperationRegistry, Totals) {
  const auto records = registry_records();
  // The size is asserted first because front() and back() below need a registry that is not empty.
  ASSERT_EQ(records.size(), 1638u);
  EXPECT_EQ(records.front().semantic_id, "types.Element");
  EXPECT_EQ(records.back().semantic_id, "Molecule.set_atom_property_");

  std::map<std::string_view, int> items, owners, roles, properties, features, capabilities;
  int native_names = 0, parameter_rows = 0, defaults = 0;
  for (const RegistryRecord& r : records) {
    ++items[manifest_name(r.item)];
    ++owners[manifest_name(r.owner)];
    if (r.role) ++roles[manifest_name(*r.role)];
    if (r.python_property) ++properties[manifest_name(*r.python_property)];
    ++features[r.feature];
    // A record counts once for each capability it lists, so these numbers add up capabilities and
    // not records.
    for (std::string_view cap : r.required_capabilities) ++capabilities[cap];
    native_names += r.python_native_name.has_value();
    if (r.signature) {
      parameter_rows += static_cast<int>(r.signature->parameters.size());
      for (const ParameterRow& p : r.signature->parameters) defaults += p.default_value.has_value();
    }
  }
  // The totals cross-check each other: 425 types and 1213 callables make 1638 records, and so do
  // the owners, 406 + 39 + 1193. The role counts add up to 425, one for each type.
  EXPECT_EQ(items, (std::map<std::string_view, int>{{"type", 425}, {"callable", 1213}}));
  EXPECT_EQ(owners,
            (std::map<std::string_view, int>{{"molecule", 406}, {"module", 39}, {"type", 1193}}));
  EXPECT_EQ(roles, (std::map<std::string_view, int>{{"error", 106},
                                                    {"parameter", 87},
                                                    {"result", 49},
                                                    {"parameter_selector", 17},
                                                    {"value", 166}}));
  EXPECT_EQ(properties, (std::map<std::string_view, int>{{"getter", 68}, {"setter", 9}}));
  EXPECT_EQ(native_names, 14);
  EXPECT_EQ(defaults, 145);
  // The size is read before the loop below, because indexing the map with an absent name would
  // insert it with count 0 and change the size.
  EXPECT_EQ(features.size(), 29u);
  for (const auto& [name, count] : std::map<std::string_view, int>{{"cap-fingerprints", 251},
                                                                   {"cap-bio", 236},
                                                                   {"runtime", 132},
                                                                   {"metadata", 49},
                                                                   {"cap-serialization", 3},
                                                                   {"cap-radicals", 2}}) {
    EXPECT_EQ(features[name], count) << name;
  }
  EXPECT_EQ(capabilities, (std::map<std::string_view, int>{{"cap-fingerprints", 34},
                                                           {"cap-batch", 23},
                                                           {"cap-depict", 8},
                                                           {"cap-bio", 7},
                                                           {"cap-hydrogens", 4},
                                                           {"cap-smiles", 4},
                                                           {"cap-conformer", 2},
                                                           {"cap-kekulize", 2},
                                                           {"cap-sanitize", 2}}));
}

TEST(OperationRegistry, RecordShapes) {
  std::set<std::string_view> ids, type_names;
  for (const RegistryRecord& r : registry_records()) {
    SCOPED_TRACE(std::string(r.semantic_id));
    EXPECT_TRUE(ids.insert(r.semantic_id).second) << "semantic id listed twice";
    const bool is_type = r.item == RegistryItem::Type;
    // Types have a role and no signature, callables a signature and no role, so the item kind
    // tells which optional columns may be read.
    EXPECT_EQ(r.role.has_value(), is_type);
    EXPECT_EQ(r.signature.has_value(), !is_type);
    // An empty role compares unequal to Parameter, so this also demands that callables have no
    // Python fields.
    EXPECT_EQ(r.python_fields.has_value(), r.role == TypeRole::Parameter);
    if (is_type) {
      EXPECT_TRUE(type_names.insert(r.python_name).second) << "type name listed twice";
      EXPECT_EQ(r.owner, RegistryOwner::Type);
      EXPECT_EQ(r.javascript_name, r.python_name);
      EXPECT_EQ(r.rust_path.substr(0, 9), "crate :: ");
    } else {
      // The JavaScript name is derived from the semantic id and not from the Python name. The two
      // can differ: "StereoisomerOptions.set_try_embedding" is `try_embedding` in Python but
      // `setTryEmbedding` in JavaScript.
      EXPECT_EQ(r.javascript_name, camel_case(member_of(r.semantic_id)));
      if (r.owner == RegistryOwner::Module) EXPECT_FALSE(r.signature->receiver.has_value());
    }
  }
  // Needs a second pass because a callable may come before the type whose name it repeats, so the
  // set of type names must be complete first.
  for (const RegistryRecord& r : registry_records()) {
    if (r.item == RegistryItem::Callable) {
      EXPECT_EQ(type_names.count(r.python_name), 0u) << r.semantic_id;
    }
  }
}

TEST(OperationRegistry, PathAndNameRules) {
  int departures = 0, published_new = 0;
  for (const RegistryRecord& r : registry_records()) {
    const std::string_view member = member_of(r.semantic_id);
    std::string expected = "crate :: ";
    // Types and module functions sit directly under the crate, so their group prefix is dropped.
    // Methods keep their owner: "Element.from_symbol" gives "crate :: Element :: from_symbol".
    if (r.item == RegistryItem::Type || r.owner == RegistryOwner::Module) {
      expected += member;
    } else {
      expected += std::string(r.semantic_id.substr(0, r.semantic_id.find('.'))) + " :: " +
                  std::string(member);
    }
    // Departures from the path rule are counted, not rejected. The cases below show some of them,
    // such as "QueryGraph.from_smarts", whose path goes through `search`. A record that starts or
    // stops following the rule changes the count.
    departures += r.rust_path != expected;
    published_new += r.python_name == "__new__";
  }
  EXPECT_EQ(departures, 23);
  // Only some constructors are published as `__new__`: "ForceFieldMinimizeParams.new" is one,
  // while "MorganCallParams.new" keeps the plain name `new`.
  EXPECT_EQ(published_new, 14);

  struct Case {
    std::string_view id, python_name, javascript_name, rust_path;
  };
  const Case cases[] = {
      {"Element.from_symbol", "from_symbol", "fromSymbol", "crate :: Element :: from_symbol"},
      {"search.parse_smarts", "parse_smarts", "parseSmarts", "crate :: parse_smarts"},
      {"Molecule.set_atom_property_", "set_atom_property_", "setAtomProperty_",
       "crate :: Molecule :: set_atom_property_"},
      {"Molecule.add_2d_coordinates_", "add_2d_coordinates_", "add2dCoordinates_",
       "crate :: Molecule :: add_2d_coordinates_"},
      {"BioStructure.retain_selection_", "retain_selection_", "retainSelection_",
       "crate :: BioStructure :: retain_selection_"},
      {"StereoisomerOptions.set_try_embedding", "try_embedding", "setTryEmbedding",
       "crate :: StereoisomerOptions :: set_try_embedding"},
      {"MorganSettings.set_radius", "set_radius", "setRadius",
       "crate :: MorganSettings :: set_radius"},
      {"ForceFieldMinimizeParams.new", "__new__", "new",
       "crate :: ForceFieldMinimizeParams :: new"},
      {"MorganCallParams.new", "new", "new", "crate :: MorganCallParams :: new"},
      {"QueryGraph.from_smarts", "from_smarts", "fromSmarts", "crate :: search :: from_smarts"},
      {"types.ProteinAtomRef", "ProteinAtomRef", "ProteinAtomRef",
       "crate :: ProteinAtomRef < 'static >"},
      {"SdfRecordStream.is_end", "is_end", "isEnd",
       "crate :: SdfRecordStream :: < std :: io :: BufReader < std :: fs :: File > >\n:: is_end"},
      {"errors.ReactionRunError", "ReactionRunError", "ReactionRunError",
       "crate :: ReactionRunError"},
  };
  for (const Case& c : cases) {
    const RegistryRecord& r = record(c.id);
    EXPECT_EQ(r.python_name, c.python_name) << c.id;
    EXPECT_EQ(r.javascript_name, c.javascript_name) << c.id;
    EXPECT_EQ(r.rust_path, c.rust_path) << c.id;
  }
  // A setter published as a property loses its `set_` prefix in Python.
  // "MorganSettings.set_radius" is no property, so it keeps the prefix and stays an ordinary
  // method.
  EXPECT_EQ(record("StereoisomerOptions.set_try_embedding").python_property,
            PythonProperty::Setter);
  EXPECT_EQ(record("EmbedParams.timeout").python_property, PythonProperty::Getter);
  EXPECT_FALSE(record("MorganSettings.set_radius").python_property.has_value());
}

TEST(OperationRegistry, ColumnsOfSampleRecords) {
  const RegistryRecord& molecule = record("types.Molecule");
  EXPECT_EQ(molecule.role, TypeRole::Value);
  EXPECT_EQ(molecule.feature, "runtime");
  EXPECT_FALSE(molecule.signature.has_value());

  // The native name is set where the Python side stands for something else, such as a union or a
  // builtin type, and is absent for an ordinary class.
  EXPECT_EQ(record("types.BatchRecord").python_native_name, "Molecule | BatchError");
  EXPECT_EQ(record("types.PdbChainId").python_native_name, "builtins.str");
  EXPECT_FALSE(record("types.BioStructure").python_native_name.has_value());
  EXPECT_EQ(record("types.SdfFormat").role, TypeRole::ParameterSelector);
  EXPECT_EQ(record("errors.AtomCodeExplanationError").role, TypeRole::Error);
  EXPECT_EQ(record("types.FeatureSpecIter").role, TypeRole::Result);

  // Reads by position, so adding or moving a record ahead of index 1085 fails here even when the
  // record itself is unchanged.
  const RegistryRecord& to_binary = registry_records()[1085];
  EXPECT_EQ(to_binary.semantic_id, "Molecule.to_binary");
  EXPECT_EQ(to_binary.feature, "cap-serialization");

  const RegistryRecord& element_info = record("module.element_info");
  EXPECT_EQ(element_info.owner, RegistryOwner::Module);
  EXPECT_FALSE(element_info.signature->receiver.has_value());
  // The receiver tells how a method uses its object: the in-place `sanitize_` needs it mutable,
  // `to_smiles` only shares it, and the static `from_smiles` has none.
  EXPECT_EQ(record("Molecule.sanitize_").signature->receiver, Receiver::Mutable);
  EXPECT_EQ(record("Molecule.to_smiles").signature->receiver, Receiver::Shared);
  EXPECT_FALSE(record("Molecule.from_smiles").signature->receiver.has_value());

  EXPECT_EQ(record("SdfReader.batches").required_capabilities.size(), 1u);
  EXPECT_EQ(record("BioStructure.to_molecule").required_capabilities.front(), "cap-bio");
  EXPECT_TRUE(record("Molecule.sanitize").required_capabilities.empty());

  const auto params = record("ReactionWriteParams.new").signature->parameters;
  // The count is asserted before the fixed index 5 is read below.
  ASSERT_EQ(params.size(), 7u);
  EXPECT_EQ(params[5].name, "cx_fields");
  EXPECT_EQ(params[5].default_value, "CxSmilesFields :: ALL");
  const auto inchi = record("InchiWriteParams.new").signature->parameters;
  ASSERT_EQ(inchi.size(), 1u);
  EXPECT_EQ(inchi[0].default_value, "string(\"\")");
  // Defaults are stored as text and not as values. This one is a string literal, so its quotes
  // belong to the text and it has six characters.
  EXPECT_EQ(record("StereoisomerOptions.new").signature->parameters[2].default_value, "\"1024\"");
}

TEST(OperationRegistry, TypeLookupByPythonName) {
  // Compares addresses, so both lookups must reach the same record in the table and not equal
  // copies.
  EXPECT_EQ(find_type_record("Molecule"), &record("types.Molecule"));
  EXPECT_EQ(find_type_record("ReactionRunError"), &record("errors.ReactionRunError"));
  EXPECT_EQ(find_type_record("sanitize"), nullptr);   // a callable's name
  // Matching is exact: case counts, a trailing space is not trimmed, and an empty name finds
  // nothing. The lookup by semantic id below is just as strict about case.
  EXPECT_EQ(find_type_record("molecule"), nullptr);
  EXPECT_EQ(find_type_record("Molecule "), nullptr);
  EXPECT_EQ(find_type_record(""), nullptr);
  EXPECT_EQ(find_registry_record("Types.Molecule"), nullptr);
}

TEST(OperationRegistry, ConstructorDefaults) {
  struct Case {
    std::string_view constructor, parameter, text;
  };
  // The texts must match character by character, so "1e-4" would not match 0.0001, and a negative
  // integer appears in its token form "integer(- 1)".
  const Case cases[] = {
      {"ForceFieldMinimizeParams.new", "max_iterations", "200"},
      {"ForceFieldMinimizeParams.new", "force_tolerance", "1e-4"},
      {"ForceFieldMinimizeParams.new", "energy_tolerance", "1e-6"},
      {"MmffForceFieldParams.new", "conformer_id", "none"},
      {"MmffForceFieldParams.new", "mmff_variant", "\"MMFF94\""},
      {"MmffForceFieldParams.new", "non_bonded_threshold", "100.0"},
      {"UffForceFieldParams.new", "vdw_threshold", "10.0"},
      {"AlignmentParameters.new", "probe_conformer_id", "integer(- 1)"},
  };
  for (const Case& c : cases) {
    const auto text = constructor_parameter_default(c.constructor, c.parameter);
    ASSERT_TRUE(text.has_value()) << c.constructor << " " << c.parameter;
    EXPECT_EQ(*text, c.text);
  }
  using Kind = RegistryLookupError::Kind;
  struct Miss {
    std::string_view constructor, parameter;
    Kind kind;
    std::string_view message;
  };
  // Each row fails at a later step: no record has the id, then the record found is a type and
  // cannot be called, then the constructor exists but the parameter name differs in case.
  const Miss misses[] = {
      {"ForceFieldMinimizeParams.create", "max_iterations", Kind::MissingConstructor,
       "registered persistent parameter constructor"},
      {"types.ForceFieldMinimizeParams", "max_iterations", Kind::NotCallable,
       "constructor is callable"},
      {"ForceFieldMinimizeParams.new", "Max_iterations", Kind::MissingParameter,
       "registered parameter"},
  };
  for (const Miss& m : misses) {
    const auto text = constructor_parameter_default(m.constructor, m.parameter);
    ASSERT_FALSE(text.has_value()) << m.constructor;
    EXPECT_EQ(text.error().kind, m.kind);
    EXPECT_EQ(text.error().message(), m.message);
  }
  // Checked on an error built by hand, since none of the lookups above ends in this kind.
  EXPECT_EQ(RegistryLookupError{Kind::MissingDefault}.message(),
            "persistent parameter must declare its default");
}

TEST(OperationRegistry, PropertyRows) {
  struct Case {
    std::string_view owner;
    std::size_t count;
    std::string_view first_name, first_type;
  };
  const Case cases[] = {
      {"types.MmffForceFieldParams", 4, "conformer_id", "Option < usize >"},
      {"types.ForceFieldMinimizeParams", 3, "max_iterations", "u32"},
      {"types.ForceFieldEnergyGradient", 2, "energy", "f64"},
      {"types.UffForceFieldError", 2, "kind", "crate :: MolecularForceFieldErrorKind"},
      {"types.ReactionValidationIssue", 8, "kind", "crate :: ReactionValidationIssueKind"},
  };
  std::size_t total = 0;
  for (const Case& c : cases) {
    const auto rows = property_rows_of(c.owner);
    // Asserted rather than expected, because front() on an empty set of rows is undefined.
    ASSERT_EQ(rows.size(), c.count) << c.owner;
    EXPECT_EQ(rows.front().name, c.first_name);
    EXPECT_EQ(rows.front().type, c.first_type);
    // Every owner is a registered type.
    const RegistryRecord& owner = record(c.owner);
    EXPECT_EQ(owner.item, RegistryItem::Type);
    total += rows.size();
  }
  EXPECT_GT(total, 0u);
  // Types are kept as written in the source signature, with reference, lifetime and token spacing,
  // so a consumer has to parse or compact them.
  EXPECT_EQ(property_rows_of("types.ForceFieldEnergyGradient")[1].type, "& 'a [[f64; 3]]");
  EXPECT_EQ(property_rows_of("types.ForceFieldMinimizeParams")[2].path,
            "crate :: ForceFieldMinimizeParams :: energy_tolerance");
  // No rows is an ordinary answer and not an error, both for a registered type without rows and
  // for an id that lacks its "types." prefix.
  EXPECT_TRUE(property_rows_of("types.Molecule").empty());
  EXPECT_TRUE(property_rows_of("ForceFieldMinimizeParams").empty());
}

// The manifest pairs a parameter class with the first static "::new" whose
// output names the class; the module's registry gives 22 such classes.
TEST(OperationRegistry, ParameterClassConstructors) {
  std::set<std::string_view> matched;
  for (const RegistryRecord& r : registry_records()) {
    if (r.role != TypeRole::Parameter) continue;
    const std::string path = compact(r.rust_path);
    for (const RegistryRecord& c : registry_records()) {
      // Skips type records, which have no signature, and methods called on an object, so only
      // static callables can match.
      if (!c.signature || c.signature->receiver) continue;
      const std::string c_path = compact(c.rust_path);
      // Both sides are compacted, so a difference in token spacing cannot hide a match between the
      // output and the class path.
      if (c_path.ends_with("::new") && compact(c.signature->output) == path) {
        matched.insert(r.semantic_id);
        if (r.semantic_id == "types.EmbedParams") {
          EXPECT_EQ(c.semantic_id, "EmbedParams.new");
          EXPECT_TRUE(c.signature->parameters.empty());
        }
        // The first match in registry order wins. Without this break a later `::new` with the same
        // output would also be held against the EmbedParams checks above.
        break;
      }
    }
  }
  // Only 22 of the 87 parameter types have such a constructor. BatchParams is one that does not,
  // and the lookup of "BatchParams.new" below confirms that there is no record to match.
  EXPECT_EQ(matched.size(), 22u);
  EXPECT_TRUE(matched.contains("types.MorganCallParams"));
  EXPECT_FALSE(matched.contains("types.BatchParams"));
  EXPECT_EQ(find_registry_record("BatchParams.new"), nullptr);
}

// Every contract-table operation except the two that run inside tautomer
// scoring is a public callable of Molecule (and "run" of Reaction).
TEST(OperationRegistry, ContractOperationsArePublicCallables) {
  for (const MoleculeOpSpec& spec : operation_specs()) {
    // These two must stay out of the public registry, so their absence is checked as strictly as
    // the presence of the others.
    if (spec.method == "with_assigned_symm_sssr" ||
        spec.method == "with_installed_tautomer_score_cache") {
      EXPECT_EQ(find_registry_record("Molecule." + std::string(spec.method)), nullptr);
      continue;
    }
    // `run` is the one method looked up under Reaction. Any other new contract row needs a
    // matching Molecule callable in the registry, or this test fails.
    const std::string owner = spec.method == "run" ? "Reaction." : "Molecule.";
    const RegistryRecord* r = find_registry_record(owner + std::string(spec.method));
    ASSERT_NE(r, nullptr) << spec.method;
    EXPECT_EQ(r->item, RegistryItem::Callable);
  }
}

}  // namespace
}  // namespace tarvex::ops
