/*
 * Builds the module's Python enum classes by calling enum.IntEnum and enum.Enum with names and
 * values from the tables here, then adds them to the module, some with a read-only lookup map
 * beside them. Except in BatchErrorMode, an integer member's value is its position in its name
 * list, so the order of those lists fixes the codes that Python sees. Other functions turn codes
 * into names or members, and extract_python_enum_member turns a member, string or integer into a
 * code. Lookups that go through the module work only once the class concerned has been added.
 */
#include "python/src/machinery/python_enums.hpp"

#include "python/src/machinery/module_support.hpp"
#include "python/src/machinery/python_helpers.hpp"

#include <array>
#include <span>
#include <string>
#include <vector>

namespace tarvex::embedded {
extern const std::string_view residue_codes;
}

namespace tarvex::py {
namespace {

constexpr const char* kModuleName = "tarvex";

// How a class is made: IntEnum from a name->value dict (module given as a
// keyword or assigned afterwards), IntEnum from (name, value) pairs, or a
// str-valued Enum with the "type" keyword before or after "module".
enum class Form { int_keyword, int_assigned, int_pairs, text_module_first, text_type_first };

// `name` is a view and owns nothing: the text behind it must outlive the call that builds the
// enum.
struct IntMember {
  std::string_view name;
  std::int64_t value;
};

Ref import_attribute(const char* module, const char* attribute) {
  Ref imported = Ref::steal(PyImport_ImportModule(module));
  if (!imported) return {};
  return get_attribute(imported.get(), attribute);
}

// The "module" keyword sets the class's __module__, which Enum would otherwise guess from the
// calling frame. "type" mixes str into the class, so its members are str instances. Dicts keep
// insertion order, so `type_first` changes only the order of the keywords.
Ref module_keywords(bool with_str_type, bool type_first) {
  Ref keywords = Ref::steal(PyDict_New());
  if (!keywords) return {};
  Ref module_name = name_string(kModuleName);
  if (!module_name) return {};
  auto add_type = [&] {
    return set_item(keywords.get(), "type", reinterpret_cast<PyObject*>(&PyUnicode_Type));
  };
  if (with_str_type && type_first && add_type() < 0) return {};
  if (set_item(keywords.get(), "module", module_name.get()) < 0) return {};
  if (with_str_type && !type_first && add_type() < 0) return {};
  return keywords;
}

// `set_module` is false for classes that already received their module as a keyword when they were
// created.
int set_doc_and_module(PyObject* type, const char* doc, bool set_module) {
  if (set_module) {
    Ref module_name = name_string(kModuleName);
    if (!module_name) return -1;
    if (set_attribute(type, "__module__", module_name.get()) < 0) return -1;
  }
  Ref text = name_string(doc);
  if (!text) return -1;
  return set_attribute(type, "__doc__", text.get());
}

Ref build_int_enum(PyObject* int_enum, std::string_view class_name,
                   std::span<const IntMember> members, Form form, const char* doc) {
  Ref spec;
  // Enum's functional call accepts either shape and defines the members in the order given. In the
  // dict form a repeated name would leave a single entry holding the later value, so names must be
  // unique before they get here.
  if (form == Form::int_pairs) {
    spec = Ref::steal(PyList_New(0));
    if (!spec) return {};
    for (const IntMember& member : members) {
      Ref name = name_string(member.name);
      Ref value = to_python(member.value);
      if (!name || !value) return {};
      Ref pair = Ref::steal(PyTuple_Pack(2, name.get(), value.get()));
      if (!pair || PyList_Append(spec.get(), pair.get()) < 0) return {};
    }
  } else {
    spec = Ref::steal(PyDict_New());
    if (!spec) return {};
    for (const IntMember& member : members) {
      if (set_item_value(spec.get(), member.name, member.value) < 0) return {};
    }
  }
  // Stays empty for int_assigned and int_pairs, whose __module__ is assigned after the class
  // exists.
  Ref keywords;
  if (form == Form::int_keyword) {
    keywords = module_keywords(false, false);
    if (!keywords) return {};
  }
  Ref type = call_with_keywords(int_enum, class_name, spec.get(), keywords.get());
  if (!type) return {};
  // For int_keyword `doc` is not applied here; add_atom_and_bond_enums sets it later through
  // read_back_and_set_doc.
  if (form != Form::int_keyword && set_doc_and_module(type.get(), doc, true) < 0) return {};
  return type;
}

// A str-valued Enum whose members are name = text.
Ref build_text_enum(PyObject* text_enum, std::string_view class_name,
                    std::span<const std::string_view> names,
                    std::span<const std::string_view> texts, bool type_first) {
  Ref spec = Ref::steal(PyDict_New());
  if (!spec) return {};
  // Names and texts are paired by index and the loop runs over the names, so `texts` must be at
  // least as long.
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (set_item_value(spec.get(), names[i], texts[i]) < 0) return {};
  }
  Ref keywords = module_keywords(true, type_first);
  if (!keywords) return {};
  return call_with_keywords(text_enum, class_name, spec.get(), keywords.get());
}

// Makes str() (and with_format also format()) of the members give their text.
int use_str_conversions(PyObject* type, bool with_format) {
  // Copies str's own method onto the enum class. Without it, str() of a member gives the class and
  // member name, such as "PotentialStereoType.BOND_DOUBLE", instead of "bond_double".
  auto assign = [&](const char* name) {
    Ref method = get_attribute(reinterpret_cast<PyObject*>(&PyUnicode_Type), name);
    return method ? set_attribute(type, name, method.get()) : -1;
  };
  if (assign("__str__") < 0) return -1;
  return with_format ? assign("__format__") : 0;
}

// The proxy is a live view that holds its own reference to the dict. The callers here drop theirs
// after building it, which leaves the proxy as the way to reach the entries.
Ref read_only_view(PyObject* dict) {
  Ref proxy_type = import_attribute("types", "MappingProxyType");
  if (!proxy_type) return {};
  return Ref::steal(PyObject_CallOneArg(proxy_type.get(), dict));
}

// Gives each name its index as value: in kBioCoordinateFormat "Unknown" becomes 0, "Detect" 1 and
// "Pdb" 2.
template <std::size_t N>
std::array<IntMember, N> numbered(const std::array<std::string_view, N>& names) {
  std::array<IntMember, N> members{};
  for (std::size_t i = 0; i < N; ++i) members[i] = {names[i], static_cast<std::int64_t>(i)};
  return members;
}

// Positions are the member values: "SP2" is 3 and "SP3" is 4. Inserting a name anywhere but at the
// end renumbers those after it.
constexpr std::array<std::string_view, 9> kHybridization = {
    "UNSPECIFIED", "S", "SP", "SP2", "SP3", "SP2D", "SP3D", "SP3D2", "OTHER"};
// The codes are positions and not numeric bond orders: "ONEANDAHALF" is 7, "AROMATIC" 12 and
// "ZERO" 21. bond_order_name reads the same table, so its names match the Python members.
constexpr std::array<std::string_view, 22> kBondOrder = {
    "UNSPECIFIED", "SINGLE",        "DOUBLE",       "TRIPLE",       "QUADRUPLE",
    "QUINTUPLE",   "HEXTUPLE",      "ONEANDAHALF",  "TWOANDAHALF",  "THREEANDAHALF",
    "FOURANDAHALF", "FIVEANDAHALF", "AROMATIC",     "IONIC",        "HYDROGEN",
    "THREECENTER", "DATIVEONE",     "DATIVE",       "DATIVEL",      "DATIVER",
    "OTHER",       "ZERO"};
constexpr std::array<std::string_view, 9> kChiralTag = {
    "CHI_UNSPECIFIED",  "CHI_TETRAHEDRAL_CW", "CHI_TETRAHEDRAL_CCW",
    "CHI_OTHER",        "CHI_TETRAHEDRAL",    "CHI_ALLENE",
    "CHI_SQUAREPLANAR", "CHI_TRIGONALBIPYRAMIDAL", "CHI_OCTAHEDRAL"};
constexpr std::array<std::string_view, 7> kBondDirection = {
    "NONE", "BEGINWEDGE", "BEGINDASH", "ENDDOWNRIGHT", "ENDUPRIGHT", "EITHERDOUBLE", "UNKNOWN"};
constexpr std::array<std::string_view, 8> kBondStereo = {
    "STEREONONE", "STEREOANY",   "STEREOZ",       "STEREOE",
    "STEREOCIS",  "STEREOTRANS", "STEREOATROPCW", "STEREOATROPCCW"};
// Serves as both names and values of CipDescriptor. Case matters, since "R" and "r" are separate
// members.
constexpr std::array<std::string_view, 12> kCipDescriptor = {"R", "S", "r", "s", "E", "Z",
                                                             "e", "z", "M", "P", "m", "p"};
// Shared by the ResidueInfoKind enum, its lookup map and residue_info_kind_name, which keeps the
// three in agreement.
constexpr std::array<std::string_view, 12> kResidueInfoKind = {
    "UNKNOWN", "AA", "AAD", "PAA", "MAA", "RNA", "DNA", "BUF", "HOH", "PYR", "KET", "ELS"};
constexpr std::array<std::string_view, 6> kBioCoordinateFormat = {
    "Unknown", "Detect", "Pdb", "Mmcif", "Mmjson", "ChemComp"};

// A code past the end yields a placeholder instead of an error. With the eight names of
// kBondStereo, 7 gives "STEREOATROPCCW" and 8 gives "<invalid>".
template <std::size_t N>
std::string_view name_at(const std::array<std::string_view, N>& names, std::uint64_t code) {
  return code < N ? names[static_cast<std::size_t>(code)] : std::string_view("<invalid>");
}

// Carries no values, because the index of a name within `names` becomes the member's value.
struct IntEnumSpec {
  const char* class_name;
  std::span<const std::string_view> names;
  const char* doc;
};

// `names` and `texts` run in parallel. The structural enums pass one table for both, so there a
// member's name equals its text.
struct TextEnumSpec {
  const char* class_name;
  std::span<const std::string_view> names;
  std::span<const std::string_view> texts;
  const char* doc;
};

constexpr std::array<std::string_view, 5> kBioCalcFlag = {"NotSet", "NoHydrogen", "Determined",
                                                          "Calculated", "Dummy"};
constexpr std::array<std::string_view, 5> kEntityKind = {"Unknown", "Polymer", "NonPolymer",
                                                         "Branched", "Water"};
constexpr std::array<std::string_view, 11> kPolymerKind = {
    "Unknown", "PeptideL", "PeptideD", "Dna", "Rna", "DnaRnaHybrid", "SaccharideD",
    "SaccharideL", "Pna", "CyclicPseudoPeptide", "Other"};
constexpr std::array<std::string_view, 8> kResidueKind = {
    "AminoAcid", "Dna", "Rna", "Saccharide", "Water", "Buffer", "Ligand", "Unknown"};
constexpr std::array<std::string_view, 9> kChainKind = {
    "Protein", "Dna", "Rna", "ProteinDnaComplex", "ProteinRnaComplex", "LigandOnly",
    "WaterOnly", "Mixed", "Unknown"};

// Entry i here belongs to entry i of kPotentialStereoTypeTexts, and i is also the code that
// potential_stereo_type_text accepts. A change to one table needs the same change in the other;
// the two pairs of tables below follow the same rule.
constexpr std::array<std::string_view, 7> kPotentialStereoTypeNames = {
    "ATOM_TETRAHEDRAL", "ATOM_SQUAREPLANAR", "ATOM_TRIGONALBIPYRAMIDAL", "ATOM_OCTAHEDRAL",
    "BOND_DOUBLE",      "BOND_CUMULENE_EVEN", "BOND_ATROPISOMER"};
constexpr std::array<std::string_view, 7> kPotentialStereoTypeTexts = {
    "atom_tetrahedral", "atom_squareplanar", "atom_trigonalbipyramidal", "atom_octahedral",
    "bond_double",      "bond_cumulene_even", "bond_atropisomer"};
constexpr std::array<std::string_view, 3> kPotentialStereoSpecifiedNames = {
    "UNSPECIFIED", "SPECIFIED", "UNKNOWN"};
constexpr std::array<std::string_view, 3> kPotentialStereoSpecifiedTexts = {
    "unspecified", "specified", "unknown"};
constexpr std::array<std::string_view, 7> kPotentialStereoDescriptorNames = {
    "NONE", "TETRAHEDRAL_CLOCKWISE", "TETRAHEDRAL_COUNTERCLOCKWISE", "BOND_CIS", "BOND_TRANS",
    "BOND_ATROP_CW", "BOND_ATROP_CCW"};
constexpr std::array<std::string_view, 7> kPotentialStereoDescriptorTexts = {
    "none", "tetrahedral_clockwise", "tetrahedral_counterclockwise", "bond_cis", "bond_trans",
    "bond_atrop_cw", "bond_atrop_ccw"};

// Unlike name_at, an unknown code falls back to entry 0, so the result is a text of the table in
// every case. For the seven type texts, code 4 gives "bond_double" and code 9 gives
// "atom_tetrahedral". The member lookups depend on this, as they pass the text to the enum class
// as a value.
template <std::size_t N>
std::string_view code_text(const std::array<std::string_view, N>& texts, std::uint8_t code) {
  return texts[code < N ? code : 0];
}

// Fetches the class back from the module by name, so it must have been added before. The classes
// handled this way received their module as a keyword, hence the false.
int read_back_and_set_doc(PyObject* module, const char* class_name, const char* doc) {
  Ref type = get_attribute(module, class_name);
  if (!type) return -1;
  return set_doc_and_module(type.get(), doc, false);
}

// The code texts of the residue dictionary, in order; the last is "".
const std::vector<std::string_view>& residue_code_texts() {
  // Parsed once, on first use, and kept for the process, so the returned reference stays valid.
  // The entries are views into the embedded text, not copies.
  static const std::vector<std::string_view>* codes = [] {
    auto* parsed = new std::vector<std::string_view>();
    std::string_view text = embedded::residue_codes;
    while (!text.empty()) {
      const std::size_t end = text.find('\n');
      // On a last line without a newline `end` is npos, so substr takes the whole rest and the
      // next statement empties `text`, which ends the loop. For example, "ALA\n#x\n\nGLY" yields
      // "ALA" and "GLY": comment and blank lines take no index.
      std::string_view line = text.substr(0, end);
      text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
      if (!line.empty() && line.front() != '#') parsed->push_back(line);
    }
    // The empty code comes last and so gets the highest index. After three parsed codes it is
    // number 3, and adding a code to the text moves it up by one.
    parsed->push_back("");
    return parsed;
  }();
  return *codes;
}

// The member name of a residue code: codes that begin with a digit get an "R"
// in front (not a valid identifier otherwise), the empty code is UNKNOWN.
std::string residue_member_name(std::string_view code) {
  // This test has to come first, because front() on an empty view is undefined. For the digit rule
  // below, "1MA" becomes "R1MA".
  if (code.empty()) return "UNKNOWN";
  if (code.front() >= '0' && code.front() <= '9') return "R" + std::string(code);
  return std::string(code);
}

// Writes text as a double-quoted literal with quotes, backslashes and
// non-printable characters escaped.
std::string quoted_literal(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (const char c : text) {
    // Where char is signed, the bytes of multi-byte UTF-8 characters are negative and would pass
    // the `< 0x20` test. As unsigned values they are 0x80 or more and are copied unchanged.
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (byte < 0x20 || byte == 0x7f) {
          out += "\\u{";
          if (byte >= 0x10) out += kHex[byte >> 4];
          out += kHex[byte & 0xf];
          out += '}';
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace

std::optional<std::string_view> residue_info_kind_name(std::int64_t code) {
  // The sign is tested before the cast to an unsigned index, where a negative code would turn into
  // a huge one. Code 8 gives "HOH"; -1 and 12 give no name, and no Python error is set.
  if (code < 0 || code >= static_cast<std::int64_t>(kResidueInfoKind.size())) return std::nullopt;
  return kResidueInfoKind[static_cast<std::size_t>(code)];
}

int add_batch_error_mode(PyObject* module) {
  Ref int_enum = import_attribute("enum", "IntEnum");
  if (!int_enum) return -1;
  // The values are written out and start at 1, so they do not follow from position as in the other
  // integer enums.
  constexpr IntMember members[] = {{"RAISE", 1}, {"KEEP", 2}};
  Ref type = build_int_enum(
      int_enum.get(), "BatchErrorMode", members, Form::int_pairs,
      "Batch failure policy: RAISE stops with BatchValidationError; KEEP retains failures at "
      "their original input positions.");
  if (!type) return -1;
  Ref map = Ref::steal(PyDict_New());
  if (!map) return -1;
  // The map's values are the enum members themselves, not their numbers: looking up "keep" gives
  // BatchErrorMode.KEEP, whose value is 2.
  for (const auto& [key, member] : {std::pair{"raise", "RAISE"}, std::pair{"keep", "KEEP"}}) {
    Ref value = get_attribute(type.get(), member);
    if (!value || set_item(map.get(), key, value.get()) < 0) return -1;
  }
  Ref view = read_only_view(map.get());
  if (!view) return -1;
  if (add_named_object(module, "BATCH_ERROR_MODE_MAP", view.get()) < 0) return -1;
  return add_named_object(module, "BatchErrorMode", type.get());
}

int add_atom_and_bond_enums(PyObject* module) {
  const IntEnumSpec int_enums[] = {
      {"Hybridization", kHybridization,
       "Assigned atomic orbital hybridization, including unspecified and other states."},
      {"BondOrder", kBondOrder,
       "Chemical bond order, including aromatic, dative and zero-order bonds."},
      {"ChiralTag", kChiralTag,
       "Local atom chirality annotation; this is not an assigned CIP descriptor."},
      {"BondDirection", kBondDirection,
       "Directional bond annotation used by wedge, dash and double-bond notation."},
      {"BondStereo", kBondStereo,
       "Stored bond stereochemistry, including cis/trans, E/Z and atropisomeric states."},
  };
  // Works in two passes: all classes are created and added first, and the docstrings are set
  // afterwards on the classes read back from the module. If a step fails, the function returns -1
  // at once and whatever was already added stays in the module.
  for (const IntEnumSpec& spec : int_enums) {
    Ref int_enum = import_attribute("enum", "IntEnum");
    if (!int_enum) return -1;
    // Does at run time what numbered() does for a fixed-size array, as the tables behind the specs
    // differ in length.
    std::vector<IntMember> members;
    for (std::size_t i = 0; i < spec.names.size(); ++i) {
      members.push_back({spec.names[i], static_cast<std::int64_t>(i)});
    }
    Ref type = build_int_enum(int_enum.get(), spec.class_name, members, Form::int_keyword, spec.doc);
    if (!type || add_named_object(module, spec.class_name, type.get()) < 0) return -1;
  }
  Ref text_enum = import_attribute("enum", "Enum");
  if (!text_enum) return -1;
  // The same table is passed as names and texts, so CipDescriptor.r has the value "r". str() and
  // format() are not replaced for this class.
  Ref cip = build_text_enum(text_enum.get(), "CipDescriptor", kCipDescriptor, kCipDescriptor, false);
  if (!cip || add_named_object(module, "CipDescriptor", cip.get()) < 0) return -1;
  for (const IntEnumSpec& spec : int_enums) {
    if (read_back_and_set_doc(module, spec.class_name, spec.doc) < 0) return -1;
  }
  return read_back_and_set_doc(
      module, "CipDescriptor",
      "CIP stereochemical descriptor; values preserve upper/lower-case distinctions such as R "
      "versus r.");
}

int add_potential_stereo_enums(PyObject* module) {
  const TextEnumSpec specs[] = {
      {"PotentialStereoType", kPotentialStereoTypeNames, kPotentialStereoTypeTexts,
       "Type of a potential stereocenter, distinguishing atom geometries from double, cumulene "
       "and atropisomeric bonds."},
      {"PotentialStereoSpecified", kPotentialStereoSpecifiedNames, kPotentialStereoSpecifiedTexts,
       "Whether potential stereochemistry is unspecified, specified or explicitly unknown."},
      {"PotentialStereoDescriptor", kPotentialStereoDescriptorNames,
       kPotentialStereoDescriptorTexts,
       "Perceived local stereo orientation, including tetrahedral handedness, cis/trans and "
       "atropisomeric directions."},
  };
  Ref text_enum = import_attribute("enum", "Enum");
  if (!text_enum) return -1;
  for (const TextEnumSpec& spec : specs) {
    Ref type = build_text_enum(text_enum.get(), spec.class_name, spec.names, spec.texts, false);
    // The chain stops at the first failure, so `type` is known to be set before it is used, and
    // the class gets its string conversions before it becomes visible in the module.
    if (!type || use_str_conversions(type.get(), true) < 0 ||
        add_named_object(module, spec.class_name, type.get()) < 0) {
      return -1;
    }
  }
  // These classes too receive their docstrings in a second pass, once all of them are in the
  // module.
  for (const TextEnumSpec& spec : specs) {
    if (read_back_and_set_doc(module, spec.class_name, spec.doc) < 0) return -1;
  }
  return 0;
}

// Codes are positions in the text tables, so 0 is "atom_tetrahedral" and 3 is "atom_octahedral".
std::string_view potential_stereo_type_text(std::uint8_t code) {
  return code_text(kPotentialStereoTypeTexts, code);
}
std::string_view potential_stereo_specified_text(std::uint8_t code) {
  return code_text(kPotentialStereoSpecifiedTexts, code);
}
std::string_view potential_stereo_descriptor_text(std::uint8_t code) {
  return code_text(kPotentialStereoDescriptorTexts, code);
}
// Calling an Enum class with a value returns the existing member for it, so the text must equal a
// member's value exactly. add_potential_stereo_enums must have run before, as the class is looked
// up in the module.
Ref potential_stereo_type_member(std::uint8_t code) {
  return call_module_attribute_with_str("PotentialStereoType", potential_stereo_type_text(code));
}
Ref potential_stereo_specified_member(std::uint8_t code) {
  return call_module_attribute_with_str("PotentialStereoSpecified",
                                        potential_stereo_specified_text(code));
}
Ref potential_stereo_descriptor_member(std::uint8_t code) {
  return call_module_attribute_with_str("PotentialStereoDescriptor",
                                        potential_stereo_descriptor_text(code));
}

int add_residue_code_enum(PyObject* module) {
  Ref int_enum = import_attribute("enum", "IntEnum");
  if (!int_enum) return -1;
  const auto& codes = residue_code_texts();
  // Owns the member names, while `members` only holds views into these strings. The vector must
  // therefore be complete before the first view is taken and stay unchanged afterwards, because
  // growing it could move the characters of short strings.
  std::vector<std::string> names;
  names.reserve(codes.size());
  for (std::string_view code : codes) names.push_back(residue_member_name(code));
  std::vector<IntMember> members;
  for (std::size_t i = 0; i < names.size(); ++i) {
    members.push_back({names[i], static_cast<std::int64_t>(i)});
  }
  Ref type = build_int_enum(
      int_enum.get(), "ResidueCode", members, Form::int_assigned,
      "Residue identities from the built-in chemical dictionary, including amino acids, "
      "nucleotides, water and non-polymer entries.");
  if (!type) return -1;
  Ref map = Ref::steal(PyDict_New());
  if (!map) return -1;
  // The keys are the codes as they stand in the dictionary, not the member names. A code with a
  // leading digit is found without the added "R", and the empty string leads to UNKNOWN.
  for (std::size_t i = 0; i < codes.size(); ++i) {
    Ref member = get_attribute(type.get(), names[i]);
    if (!member || set_item(map.get(), codes[i], member.get()) < 0) return -1;
  }
  // Aliases become further keys for existing members and add no names to the enum, so "WAT" and
  // "HOH" lead to the same member. Each target must be a member name, or the attribute lookup
  // fails and the function returns -1. An alias equal to a code already in the map would replace
  // that entry.
  constexpr std::pair<std::string_view, std::string_view> kAliases[] = {
      {"TRY", "TRP"}, {"WAT", "HOH"}, {"H2O", "HOH"}, {"+A", "DA"}, {"+C", "DC"},
      {"+G", "DG"},   {"+I", "DI"},   {"+T", "DT"},   {"+U", "DU"}, {"+N", "DN"}};
  for (const auto& [alias, target] : kAliases) {
    Ref member = get_attribute(type.get(), target);
    if (!member || set_item(map.get(), alias, member.get()) < 0) return -1;
  }
  if (add_named_object(module, "ResidueCode", type.get()) < 0) return -1;
  // The view is made after the aliases are in. The class is already in the module by now and
  // remains there if this step fails.
  Ref view = read_only_view(map.get());
  if (!view) return -1;
  return add_named_object(module, "RESIDUE_CODE_MAP", view.get());
}

int add_residue_info_kind_enum(PyObject* module) {
  Ref int_enum = import_attribute("enum", "IntEnum");
  if (!int_enum) return -1;
  const auto members = numbered(kResidueInfoKind);
  Ref type = build_int_enum(
      int_enum.get(), "ResidueInfoKind", members, Form::int_assigned,
      "Chemical classification of a residue dictionary entry, including peptide, nucleic-acid "
      "and non-polymer classes.");
  if (!type) return -1;
  Ref map = Ref::steal(PyDict_New());
  if (!map) return -1;
  // Names and keys coincide here, so the key "DNA" leads to ResidueInfoKind.DNA, whose value is 6.
  for (std::string_view name : kResidueInfoKind) {
    Ref member = get_attribute(type.get(), name);
    if (!member || set_item(map.get(), name, member.get()) < 0) return -1;
  }
  if (add_named_object(module, "ResidueInfoKind", type.get()) < 0) return -1;
  Ref view = read_only_view(map.get());
  if (!view) return -1;
  return add_named_object(module, "RESIDUE_INFO_KIND_MAP", view.get());
}

int add_bio_text_enums(PyObject* module) {
  const TextEnumSpec specs[] = {
      {"BioCalcFlag", kBioCalcFlag, kBioCalcFlag,
       "Origin/classification of a structural atom site, including determined, calculated and "
       "dummy positions."},
      {"EntityKind", kEntityKind, kEntityKind,
       "Biological entity classification: polymer, non-polymer, branched, water or unknown."},
      {"PolymerKind", kPolymerKind, kPolymerKind,
       "Polymer chemistry classification, distinguishing peptide handedness, DNA, RNA, "
       "saccharides and other polymer types."},
      {"ResidueKind", kResidueKind, kResidueKind,
       "Structural residue classification, including amino acids, nucleotides, saccharides, "
       "water, buffers and ligands."},
      {"ChainKind", kChainKind, kChainKind,
       "Structural chain classification based on its residue composition, including protein, "
       "nucleic acids, ligands, water and mixed chains."},
  };
  Ref text_enum = import_attribute("enum", "Enum");
  if (!text_enum) return -1;
  for (const TextEnumSpec& spec : specs) {
    Ref type = build_text_enum(text_enum.get(), spec.class_name, spec.names, spec.texts, true);
    // The docstring is set on the class directly, without reading it back from the module, and
    // `__module__` already comes from the keywords. Only str() is redirected to the text; format()
    // keeps what the enum class provides.
    if (!type || set_doc_and_module(type.get(), spec.doc, false) < 0 ||
        use_str_conversions(type.get(), false) < 0 ||
        add_named_object(module, spec.class_name, type.get()) < 0) {
      return -1;
    }
  }
  return 0;
}

int add_bio_coordinate_format_enum(PyObject* module) {
  Ref int_enum = import_attribute("enum", "IntEnum");
  if (!int_enum) return -1;
  const auto members = numbered(kBioCoordinateFormat);
  // The int_assigned form has build_int_enum set both the module and the docstring, so only the
  // registration remains.
  Ref type = build_int_enum(
      int_enum.get(), "BioCoordinateFormat", members, Form::int_assigned,
      "Biological coordinate input format. Detect selects format recognition; explicit values "
      "select PDB, mmCIF, mmJSON or chemical-component input.");
  if (!type) return -1;
  return add_named_object(module, "BioCoordinateFormat", type.get());
}

// Accepts a str naming a member, a member of the class, or a plain integer, tested in that order.
// An integer is returned as given, without a check that some member has that value. An empty
// result comes with a Python exception set. The class is looked up in the module on each call, so
// it must have been added before.
std::optional<std::int64_t> extract_python_enum_member(PyObject* object,
                                                       std::string_view class_name) {
  Ref module = Ref::steal(PyImport_ImportModule(kModuleName));
  if (!module) return std::nullopt;
  Ref enum_class = get_attribute(module.get(), class_name);
  if (!enum_class) return std::nullopt;

  auto as_int64 = [](PyObject* value) -> std::optional<std::int64_t> {
    const long long converted = PyLong_AsLongLong(value);
    // -1 is both a possible value and the error result, so only the error indicator tells them
    // apart. An integer beyond 64 bits ends here with OverflowError.
    if (converted == -1 && PyErr_Occurred()) return std::nullopt;
    return converted;
  };

  if (PyUnicode_Check(object)) {
    Py_ssize_t size = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(object, &size);
    if (utf8 == nullptr) return std::nullopt;
    const std::string_view text(utf8, static_cast<std::size_t>(size));
    // __members__ maps names to members in definition order, so the first name that matches wins.
    Ref members = get_attribute(enum_class.get(), "__members__");
    if (!members) return std::nullopt;
    Ref items = call_method(members.get(), "items", {});
    if (!items) return std::nullopt;
    Ref iterator = Ref::steal(PyObject_GetIter(items.get()));
    if (!iterator) return std::nullopt;
    // PyIter_Next returns null both at the end and on an error; the check after the loop separates
    // the two.
    while (Ref item = Ref::steal(PyIter_Next(iterator.get()))) {
      // The size and item macros used below check nothing themselves, so the tuple type and its
      // length of 2 must be established first.
      if (!PyTuple_Check(item.get())) {
        raise_type_mismatch(item.get(), "tuple");
        return std::nullopt;
      }
      if (PyTuple_GET_SIZE(item.get()) != 2) {
        PyErr_Format(PyExc_ValueError, "expected a tuple of length 2, got length %zd",
                     PyTuple_GET_SIZE(item.get()));
        return std::nullopt;
      }
      Py_ssize_t name_size = 0;
      const char* name = PyUnicode_AsUTF8AndSize(PyTuple_GET_ITEM(item.get(), 0), &name_size);
      if (name == nullptr) return std::nullopt;
      std::string lowered(name, static_cast<std::size_t>(name_size));
      // Only the member name is lowered, not the caller's text. For Hybridization "sp3d" matches
      // SP3D and gives 6, while "SP3D" matches nothing and ends in the ValueError below.
      // Characters outside A to Z stay as they are.
      for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      }
      if (lowered == text) return as_int64(PyTuple_GET_ITEM(item.get(), 1));
    }
    if (PyErr_Occurred()) return std::nullopt;
    const std::string message =
        "invalid " + std::string(class_name) + " string: " + quoted_literal(text);
    PyErr_SetString(PyExc_ValueError, message.c_str());
    return std::nullopt;
  }
  // The test may run Python code and fail with -1, which has to be told apart from a plain "no".
  const int is_member = PyObject_IsInstance(object, enum_class.get());
  if (is_member < 0) return std::nullopt;
  // Since bool is a subclass of int, True and False pass as 1 and 0.
  if (is_member == 1 || PyLong_Check(object)) return as_int64(object);
  const std::string message = "expected " + std::string(class_name) + ", str or integer code";
  PyErr_SetString(PyExc_TypeError, message.c_str());
  return std::nullopt;
}

// These four read the tables the enums are built from, so each name is spelled like the Python
// member: chiral_tag_name(1) gives "CHI_TETRAHEDRAL_CW". Codes outside a table give "<invalid>".
std::string_view chiral_tag_name(std::uint64_t code) { return name_at(kChiralTag, code); }
std::string_view bond_order_name(std::uint64_t code) { return name_at(kBondOrder, code); }
std::string_view bond_direction_name(std::uint64_t code) { return name_at(kBondDirection, code); }
std::string_view bond_stereo_name(std::uint64_t code) { return name_at(kBondStereo, code); }

}  // namespace tarvex::py
