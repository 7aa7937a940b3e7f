// BioReadParams, BioPdbReadParams, BioMoleculeParams and BioPdbWriteParams:
// the options of reading, of conversion to a molecule and of PDB writing.
// The first three take keywords only and validate an assignment by
// rebuilding the object; BioPdbWriteParams takes its flags by position too
// and stores an assigned flag in place.
#include "python/src/bio/bio_params.hpp"

#include <string>

#include "python/src/bio/bio_registration.hpp"
#include "python/src/machinery/parameter_class.hpp"
#include "python/src/machinery/python_enums.hpp"
#include "python/src/machinery/python_helpers.hpp"

namespace tarvex::py {

// Turns Python-side option records into library parameters, checks coordinate format codes, and
// declares four Python parameter classes. Each class is described by a spec type whose
// declaration() supplies fields, doc text, the count of positional arguments and, for
// BioReadParams, a check; ParameterClassBinding turns the spec into a class cell. A format value
// passes through bio_format_code, which extracts and narrows it, and is then held to the known
// range by check_bio_format_code. This function clamps the line length while building the
// library's PDB options.
bio::BioPdbReadParams library_pdb_read_params(const BioPdbReadRecord& record) {
  // Zero and negative lengths mean the full 120 columns, as larger ones do.
  const std::uint32_t length =
      record.max_line_length > 0 ? static_cast<std::uint32_t>(record.max_line_length) : 0;
  // Only this copy is clamped; the record keeps its signed number. A length of -1 arrives here as
  // 0 and 80 as 80, while 500 is passed on as 500 and left to the library to cap.
  return {.max_line_length = length,
          .check_non_ascii = record.check_non_ascii,
          .ignore_ter = record.ignore_ter,
          .split_chain_on_ter = record.split_chain_on_ter,
          .skip_remarks = record.skip_remarks};
}

namespace {
// Inclusive upper bound, so the accepted codes are 0 to 5. Both the range check and load_format
// rely on it: a format added to the enum is refused until this is raised.
constexpr std::uint8_t kLastFormatCode = 5;  // ChemComp
}  // namespace

// Returns nothing with a Python error set on failure. A result is only known to fit in a byte: 9
// would pass here and is refused later by check_bio_format_code, so callers need both steps.
std::optional<std::uint8_t> bio_format_code(PyObject* value) {
  auto code = extract_python_enum_member(value, "BioCoordinateFormat");
  if (!code) {
    // A refused name is reported as the caller wrote it.
    if (PyUnicode_Check(value) && PyErr_ExceptionMatches(PyExc_ValueError)) {
      // Only a ValueError raised for a str is replaced. Other failures, such as a TypeError, keep
      // the exception that the extraction set.
      PyErr_Clear();
      PyErr_Format(PyExc_ValueError, "invalid BioCoordinateFormat string: %U", value);
    }
    return std::nullopt;
  }
  // The unsigned cast lets one comparison refuse both ends: -1 becomes a huge number and fails
  // just as 256 does. Without the test, the narrowing below would turn 256 into 0, a valid code.
  if (static_cast<std::uint64_t>(*code) > 0xFF) {
    PyErr_SetString(PyExc_OverflowError, "format code is out of range");
    return std::nullopt;
  }
  return static_cast<std::uint8_t>(*code);
}

// On false a ValueError is already set, so the caller just returns its failure value. The code is
// widened to unsigned because %u reads an unsigned int from the variable arguments.
bool check_bio_format_code(std::uint8_t code) {
  if (code <= kLastFormatCode) return true;
  PyErr_Format(PyExc_ValueError, "invalid BioCoordinateFormat code %u", unsigned{code});
  return false;
}

namespace {

// Ending shared by the doc strings of all four classes. It is joined on at run time, which is why
// each declaration() builds a std::string.
constexpr const char* kClosing =
    "Set fields in the constructor or assign them afterward. Omitted values use the\n"
    "documented constructor defaults; invalid assignments leave the previous value unchanged.";

// ---- BioReadParams ------------------------------------------------------------

bool store_format(PyObject* value, BioReadRecord& record) {
  // On failure the record is left untouched and the error stays set. Codes 6 to 255 are stored
  // without complaint here; check_format is what refuses them.
  const auto code = bio_format_code(value);
  if (!code) return false;
  record.format = *code;
  return true;
}

// The member of a stored code; a code the constructor has yet to refuse
// stays a plain int so that the refusal names it.
Ref load_format(const BioReadRecord& record) {
  if (record.format > kLastFormatCode) return Ref::steal(PyLong_FromLong(record.format));
  return call_module_attribute_with_int("BioCoordinateFormat", record.format);
}

// Looks at the whole record after store_format has filled it, so a stored 9 ends as a ValueError
// naming 9.
bool check_format(const BioReadRecord& record) { return check_bio_format_code(record.format); }

// A stateless description used as the template argument of ParameterClassBinding. It names the
// record type and hands out the declaration; the other three specs follow the same shape.
struct ReadParamsSpec {
  using Record = BioReadRecord;
  // The statics are built once, on the first call, and their order matters: the declaration refers
  // to the field array and the doc text, so both must exist before it and live as long as it does.
  static const ParameterClass<Record>& declaration() {
    static const ParameterField<Record> fields[] = {
        {"format", "Input/output format selector accepted by the corresponding operation.",
         &store_format, &load_format},
        text_field<Record, &Record::source_name>("source_name",
                                                 "Source name retained as input provenance."),
    };
    // The opening "Name(...)", followed by the "--" line and a blank one, is the form from which
    // CPython takes __text_signature__. The defaults written there are plain text, so they must be
    // kept in step with the record's own initial values by hand.
    static const std::string doc =
        std::string("BioReadParams(*, format=0, source_name=\"<string>\")\n--\n\n"
                    "Writable configuration for PDB/mmCIF structural text or file reading.\n\n") +
        kClosing;
    static const ParameterClass<Record> declaration{
        .name = "BioReadParams",
        .doc = doc.c_str(),
        .fields = fields,
        .positional = 0,
        .check = &check_format,
    };
    return declaration;
  }
};

// ---- BioPdbReadParams -----------------------------------------------------------

struct PdbReadParamsSpec {
  using Record = BioPdbReadRecord;
  using R = Record;
  // No check is declared, since no value of these fields is refused as out of range here; a zero
  // or negative max_line_length is given its meaning by library_pdb_read_params.
  static const ParameterClass<Record>& declaration() {
    static const ParameterField<R> fields[] = {
        i32_field<R, &R::max_line_length>("max_line_length", "Maximum accepted PDB input line length."),
        flag_field<R, &R::check_non_ascii>("check_non_ascii",
                                           "Whether non-ASCII bytes in PDB input are checked."),
        flag_field<R, &R::ignore_ter>("ignore_ter", "Whether PDB TER records are ignored."),
        flag_field<R, &R::split_chain_on_ter>("split_chain_on_ter",
                                              "Whether a TER record starts a separate chain."),
        flag_field<R, &R::skip_remarks>(
            "skip_remarks", "Whether PDB REMARK records are omitted from retained source metadata."),
    };
    static const std::string doc =
        std::string("BioPdbReadParams(*, max_line_length=0, check_non_ascii=False, ignore_ter=False, "
                    "split_chain_on_ter=False, skip_remarks=False)\n--\n\n"
                    "Writable configuration for PDB record handling.\n\n") +
        kClosing;
    static const ParameterClass<R> declaration{
        .name = "BioPdbReadParams",
        .doc = doc.c_str(),
        .fields = fields,
        .positional = 0,
    };
    return declaration;
  }
};

// ---- BioMoleculeParams ----------------------------------------------------------

struct MoleculeParamsSpec {
  using Record = bio::BioMoleculeParams;
  using R = Record;
  // The record is the library's own parameter struct, so this class needs no conversion step like
  // the one for PDB reading. Its defaults therefore come from the library, and the signature text
  // below has to match them.
  static const ParameterClass<Record>& declaration() {
    static const ParameterField<R> fields[] = {
        flag_field<R, &R::sanitize>(
            "sanitize",
            "Apply to a new molecule and return the result: perform the selected chemical "
            "sanitization stages. The source molecule is unchanged."),
        flag_field<R, &R::remove_hs>(
            "remove_hs", "Whether removable explicit hydrogens are removed during input conversion."),
        u32_field<R, &R::flavor>("flavor", "Bit mask controlling BIO-to-molecule conversion behavior."),
        flag_field<R, &R::proximity_bonding>(
            "proximity_bonding",
            "Whether spatially close atoms are considered when building molecular bonds."),
    };
    static const std::string doc =
        std::string("BioMoleculeParams(*, sanitize=True, remove_hs=True, flavor=0, "
                    "proximity_bonding=True)\n--\n\n"
                    "Writable configuration for structural BIO-to-Molecule conversion.\n\n") +
        kClosing;
    static const ParameterClass<R> declaration{
        .name = "BioMoleculeParams",
        .doc = doc.c_str(),
        .fields = fields,
        .positional = 0,
    };
    return declaration;
  }
};

// ---- BioPdbWriteParams ----------------------------------------------------------

struct PdbWriteParamsSpec {
  using Record = bio::BioPdbWriteParams;
  using R = Record;
  static const ParameterClass<Record>& declaration() {
    // The order of this array is also the order of positional arguments: BioPdbWriteParams(True,
    // False) sets ter_records to true and numbered_ter to false. Reordering entries would silently
    // change such calls.
    static const ParameterField<R> fields[] = {
        flag_field<R, &R::ter_records>("ter_records", "Whether PDB output includes TER records."),
        flag_field<R, &R::numbered_ter>("numbered_ter",
                                        "Whether generated PDB TER records receive serial numbers."),
        flag_field<R, &R::ter_ignores_type>(
            "ter_ignores_type",
            "Whether TER output ignores the polymer/non-polymer residue classification."),
        flag_field<R, &R::preserve_serial>(
            "preserve_serial", "Whether atom serial numbers from the input are preserved in PDB output."),
        flag_field<R, &R::end_record>("end_record", "Whether PDB output includes the final END record."),
    };
    static const std::string doc =
        std::string("BioPdbWriteParams(ter_records=True, numbered_ter=True, ter_ignores_type=False, "
                    "preserve_serial=False, end_record=True)\n--\n\n"
                    "Writable configuration for PDB text formatting.\n\n") +
        kClosing;
    // The positional count equals the number of fields, and the signature text accordingly has no
    // "*". A further field needs the count raised as well if it is to be accepted by position.
    static const ParameterClass<R> declaration{
        .name = "BioPdbWriteParams",
        .doc = doc.c_str(),
        .fields = fields,
        .positional = 5,
        .assign_directly = true,
        .note_assigned_as_value = true,
    };
    return declaration;
  }
};

}  // namespace

// The specs are local to this file, so these four functions are how other files reach the classes.
// Each spec type gives its own instantiation of the binding, and so its own cell.
ClassTypeCell& bio_read_params_cell() { return ParameterClassBinding<ReadParamsSpec>::cell(); }
ClassTypeCell& bio_pdb_read_params_cell() { return ParameterClassBinding<PdbReadParamsSpec>::cell(); }
ClassTypeCell& bio_molecule_params_cell() { return ParameterClassBinding<MoleculeParamsSpec>::cell(); }
ClassTypeCell& bio_pdb_write_params_cell() { return ParameterClassBinding<PdbWriteParamsSpec>::cell(); }

}  // namespace tarvex::py
