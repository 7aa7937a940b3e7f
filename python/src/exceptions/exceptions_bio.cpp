// Converters of the biomolecular structure errors. Input and output failures
// become the interpreter's OSError; read failures carry their stage.
#include <array>
#include <string>

#include "bio/bio_errors.hpp"
#include "python/src/exceptions/exceptions_convert.hpp"

namespace tarvex::py::convert {
namespace {

// The class attributes of BioMmcifReadStage, in MmcifStage order.
constexpr std::array<const char*, 24> kMmcifStageMembers = {"CifDocument",
                                                            "CoordinateBlock",
                                                            "CrystalCell",
                                                            "Refinement",
                                                            "Tls",
                                                            "Experimental",
                                                            "Reflections",
                                                            "Software",
                                                            "Ncs",
                                                            "FractionalTransform",
                                                            "Origx",
                                                            "AnisotropicU",
                                                            "AtomSites",
                                                            "EntitySequence",
                                                            "Helices",
                                                            "Sheets",
                                                            "Connections",
                                                            "CisPeptides",
                                                            "ModifiedResidues",
                                                            "Assemblies",
                                                            "SiftsUnp",
                                                            "CcdRestoration",
                                                            "Materialization",
                                                            "StructureValidation"};

// The position is the stage code that make_bio_pdb_read_error works out, so the order must stay 0
// Stream, 1 Record, 2 Finalization.
constexpr std::array<const char*, 3> kPdbStageMembers = {"Stream", "Record", "Finalization"};

// Names are tried in the order given, so when an error carries several of them the earliest listed
// wins. The result is null when none is present, and the callers keep their field vector alive for
// as long as they use the pointer.
const ErrorFieldValue* field(const std::vector<ErrorField>& fields,
                             std::initializer_list<std::string_view> names) {
  for (std::string_view name : names) {
    if (const ErrorFieldValue* value = find_field(fields, name)) return value;
  }
  return nullptr;
}

// A missing field and a field that is not a string both give an empty string, so callers need no
// null check.
std::string text(const ErrorFieldValue* value) {
  if (!value) return {};
  if (const auto* t = std::get_if<std::string>(value)) return *t;
  return {};
}

// OSError(errno or None, message[, filename]); the interpreter picks the
// errno-specific subclass as usual.
Pending os_error(const tarvex::Error& error, bool with_filename) {
  const std::vector<ErrorField> fields = error.fields();
  const std::string path = text(field(fields, {"path"}));
  Ref code = os_error_code_value(error);
  Ref message = str_value(error.message());
  // With "replace", path bytes that are not valid UTF-8 become U+FFFD, so an odd file name cannot
  // hide the real input or output failure behind a UnicodeDecodeError.
  Ref filename = Ref::steal(
      PyUnicode_DecodeUTF8(path.data(), static_cast<Py_ssize_t>(path.size()), "replace"));
  // PyTuple_Pack must not be given null objects, so a failed conversion has to leave here, before
  // the arguments are packed.
  if (!code || !message || !filename) return Pending::of({});
  // PyTuple_Pack takes its own references, so the three Refs still release theirs. OSError fills
  // its filename attribute only from a third argument; with two it stays None.
  Ref args = with_filename ? Ref::steal(PyTuple_Pack(3, code.get(), message.get(), filename.get()))
                           : Ref::steal(PyTuple_Pack(2, code.get(), message.get()));
  return Pending::of_call(PyExc_OSError, std::move(args));
}

// The class comes from the converter table by error type, which lets make_bio_write_error serve
// more than one write error type.
const char* bio_class_of(const tarvex::Error& error) {
  const ConverterSpec* spec = find_converter(error.type_name());
  return spec ? spec->class_name : "BioReadError";
}

}  // namespace

Ref make_bio_read_error(const tarvex::Error& error) {
  const std::string_view kind = error.variant_name();
  // Only the class and its arguments differ for Io; the shared step below gives the OSError the
  // same domain, kind and cause treatment as a BioReadError.
  Pending pending =
      kind == "Io" ? os_error(error, true) : Pending::of_class("BioReadError", error.message());
  return pending.domain_kind_and_cause("bio", kind, error).finish();
}

Ref make_bio_write_error(const tarvex::Error& error) {
  const std::string_view kind = error.variant_name();
  // Io passes the path as filename only when the error type's name contains "Pdb", while FileWrite
  // passes it for every type. The remaining kinds take the class registered for the error type.
  Pending pending = kind == "Io"
                        ? os_error(error, error.type_name().find("Pdb") != std::string_view::npos)
                    : kind == "FileWrite" ? os_error(error, true)
                                          : Pending::of_class(bio_class_of(error), error.message());
  return pending.domain_kind_and_cause("bio", kind, error).finish();
}

Ref make_bio_pdb_read_error(const tarvex::Error& error) {
  const std::vector<ErrorField> fields = error.fields();
  Pending pending = Pending::of_class("BioPdbReadError", error.message());
  // The kind is the fixed text "Pdb", not the error's variant name; the details go into the
  // underscored attributes set below.
  pending.domain_kind_and_cause("bio", "Pdb", error);
  const ErrorFieldValue* line = field(fields, {"line_number", "line"});
  pending.set("_line_number", line ? field_value(*line) : Ref::borrow(Py_None));

  // The stage: Stream, Record (with its four-byte record name) or
  // Finalization, by name or by code.
  const ErrorFieldValue* stage = field(fields, {"stage"});
  // Stage 0, Stream, stands when the field is missing or holds neither a string nor an unsigned
  // integer.
  int code = 0;
  if (const auto* name = stage ? std::get_if<std::string>(stage) : nullptr) {
    // Only the start of the text is compared, so a stage text with more after the name, such as
    // "Record 7", still gives code 1.
    if (name->starts_with("Record")) code = 1;
    if (name->starts_with("Finalization")) code = 2;
  } else if (const auto* number = stage ? std::get_if<std::uint64_t>(stage) : nullptr) {
    code = static_cast<int>(*number);
  }
  // Keeps the subscript below inside the three-entry table: a numeric stage of 7 becomes 0 and is
  // reported as Stream.
  if (code < 0 || code > 2) code = 0;
  pending.set("_stage", class_member("BioPdbReadStage", kPdbStageMembers[code]));
  const ErrorFieldValue* tag = field(fields, {"record_tag", "record"});
  // The tag belongs to the Record stage alone, so a tag field present at another stage is ignored.
  if (code == 1 && tag && std::holds_alternative<std::string>(*tag)) {
    pending.set("_record_tag", form_value(*tag, "bytes"));
  } else {
    // The attribute is set to None instead of being left out, so reading it does not raise
    // AttributeError.
    pending.set_none("_record_tag");
  }
  return pending.finish();
}

Ref make_bio_mmcif_read_error(const tarvex::Error& error) {
  const std::vector<ErrorField> fields = error.fields();
  const ErrorFieldValue* stage = field(fields, {"stage"});
  int code = 0;
  if (const auto* name = stage ? std::get_if<std::string>(stage) : nullptr) {
    for (std::size_t i = 0; i < kMmcifStageMembers.size(); ++i) {
      // The text may be either the library's name for the stage or the Python member name. Both
      // are looked up with the same index, so kMmcifStageMembers must follow the enum's order and
      // numbering from 0. Without a match the code stays 0, CifDocument.
      const std::string_view stage_text = errors::name(static_cast<errors::MmcifStage>(i));
      if (stage_text == *name || kMmcifStageMembers[i] == *name) code = static_cast<int>(i);
    }
  } else if (const auto* number = stage ? std::get_if<std::uint64_t>(stage) : nullptr) {
    code = static_cast<int>(*number);
  }
  // The stage subscript is checked against 24, the table's length, so code 23 gives
  // StructureValidation and 24 falls back to CifDocument. The bound must change together with the
  // table.
  return Pending::of_class("BioMmcifReadError", error.message())
      .domain_kind_and_cause("bio", "Mmcif", error)
      .set("_stage",
           class_member("BioMmcifReadStage", kMmcifStageMembers[code >= 0 && code < 24 ? code : 0]))
      .finish();
}

Ref make_bio_molecule_error(const tarvex::Error& error) {
  const std::string_view kind = error.variant_name();
  Pending pending = Pending::of_class("BioMoleculeError", error.message());
  pending.domain_kind_and_cause("bio", kind, error);
  const tarvex::Error* conversion = error.source();
  // Only a Conversion error with a source needs the inner exception built below. A pending
  // exception that already failed is finished at once, so that failure is what the caller gets.
  if (kind != "Conversion" || !conversion || !pending.ok()) return pending.finish();
  Ref inner = Pending::of_class("BioMoleculeConversionError", conversion->message())
                  .domain_kind_and_cause("bio", conversion->variant_name(), *conversion)
                  .finish();
  // Puts the BioMoleculeConversionError in place of the cause chosen by the shared step; the
  // conversion error's own source hangs below it.
  return pending.set_cause(std::move(inner)).finish();
}

// A CID text that does not parse: the message only, kind "Parse".
Ref make_bio_selection_parse_error(const tarvex::Error& error) {
  return Pending::of_class("BioSelectionParseError", error.message()).domain_and_kind("bio", "Parse").finish();
}

// A structure the selection cannot be matched against, kind
// "SelectionMatch"; the plain match failure is its cause.
Ref make_bio_selection_match_error(const tarvex::Error& error) {
  Pending pending = Pending::of_class("BioSelectionMatchError", error.message());
  pending.domain_and_kind("bio", "SelectionMatch");
  // The inner exception repeats the class and message but gets no domain or kind here, which tells
  // it apart from the outer one.
  pending.set_cause(Pending::of_class("BioSelectionMatchError", error.message()).finish());
  return pending.finish();
}

}  // namespace tarvex::py::convert

namespace tarvex::py {
namespace {

constexpr std::array<const char*, 5> kEntityKinds = {"Unknown", "Polymer", "NonPolymer", "Branched",
                                                     "Water"};
constexpr std::array<const char*, 8> kResidueKinds = {"AminoAcid", "Dna",    "Rna",    "Saccharide",
                                                      "Water",     "Buffer", "Ligand", "Unknown"};
constexpr std::array<const char*, 9> kChainKinds = {
    "Protein",   "Dna",   "Rna",    "ProteinDnaComplex", "ProteinRnaComplex", "LigandOnly",
    "WaterOnly", "Mixed", "Unknown"};

// N is deduced from the table, so the range check follows when a name is added.
template <std::size_t N>
Ref kind_value(const char* class_name, const std::array<const char*, N>& names, std::uint8_t code) {
  // The code is unsigned, so only the upper end needs a check: entity code 5 raises ValueError
  // "invalid EntityKind code 5" and returns null.
  if (code >= N) {
    PyErr_Format(PyExc_ValueError, "invalid %s code %u", class_name, static_cast<unsigned>(code));
    return {};
  }
  // The member is obtained by calling the class with its name, so residue code 3 asks ResidueKind
  // for "Saccharide".
  return convert::call_module_attribute_with_str(class_name, names[code]);
}

}  // namespace

Ref make_entity_kind_value(std::uint8_t code) {
  return kind_value("EntityKind", kEntityKinds, code);
}
// Codes 0 to 7 are valid. Unknown is the last one here but code 0 in EntityKind, so codes cannot
// be carried from one kind to another.
Ref make_residue_kind_value(std::uint8_t code) {
  return kind_value("ResidueKind", kResidueKinds, code);
}
Ref make_chain_kind_value(std::uint8_t code) { return kind_value("ChainKind", kChainKinds, code); }

}  // namespace tarvex::py
