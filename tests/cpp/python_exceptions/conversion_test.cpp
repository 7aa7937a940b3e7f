// Library errors become Python exceptions with their class, message,
// attributes and cause chain. Each case builds an error value, converts it
// and checks the exception `e` with a Python expression.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/error.hpp"
#include "python/src/exceptions/exceptions.hpp"

// Runs hand-built errors through the converters in one embedded interpreter and judges each
// resulting exception by evaluating Python source against it. The environment registers this init
// function, starts Python and imports the module before the first test. The table of cases then
// passes through exception_from_error and holds, while the separate tests cover the cause path,
// rebound module attributes, the raised form, the lock error and the atom index argument.
// Interpreter and module are shared by all tests, so a test that rebinds a module attribute puts
// it back, and one that sets the current exception takes it off again.
extern "C" PyObject* PyInit_tarvex(void);


// The interpreter is never finalized and the module's type objects live for
// the process by design, so leak checking at exit reports them all; the
// sanitizer's other checks stay on.
extern "C" const char* __lsan_default_options() { return "detect_leaks=0"; }

namespace {

using tarvex::ErrorField;
using tarvex::ErrorFieldValue;
using tarvex::py::Ref;

// An error value of any type name, variant, message, fields and source.
class FakeError final : public tarvex::Error {
 public:
  using Fields = std::vector<std::pair<std::string, ErrorFieldValue>>;

  // Fields and source may be left out: the error then reports an empty field list and a null
  // source, which is how the cases without a cause are built.
  FakeError(std::string type, std::string variant, std::string message, Fields fields = {},
            std::shared_ptr<const FakeError> source = nullptr)
      : type_(std::move(type)),
        variant_(std::move(variant)),
        message_(std::move(message)),
        fields_(std::move(fields)),
        source_(std::move(source)) {}

  // The views returned here and by variant_name point into this object's strings, so they must not
  // be used after the error is gone.
  std::string_view type_name() const override { return type_; }
  std::string_view variant_name() const override { return variant_; }
  std::string message() const override { return message_; }
  std::string debug() const override { return variant_; }
  // The pointer is borrowed and is null at the end of a chain. The shared_ptr member keeps the
  // source alive for as long as this error lives.
  const tarvex::Error* source() const override { return source_.get(); }
  // Fields come out in the order the case lists them, which matters because some checks compare
  // the order of vars(e). The row span case lists start, len, table_len and expects them first,
  // ahead of domain and kind.
  std::vector<ErrorField> fields() const override {
    std::vector<ErrorField> out;
    for (const auto& [name, value] : fields_) out.push_back({name, value});
    return out;
  }

 private:
  // All three are initialised by moves in the constructor, in this order of declaration.
  std::string type_, variant_, message_;
  Fields fields_;
  // Shared and const, so one source can sit under several errors: the valence error below is the
  // source in two cases.
  std::shared_ptr<const FakeError> source_;
};

using Ptr = std::shared_ptr<const FakeError>;

// Builds the shared, immutable errors the tests pass around. Nesting a call as the last argument
// gives the new error a source, so the outermost call is the exception `e` and each inner one a
// step down its cause chain.
Ptr error(std::string type, std::string variant, std::string message, FakeError::Fields fields = {},
          Ptr source = nullptr) {
  return std::make_shared<const FakeError>(std::move(type), std::move(variant), std::move(message),
                                           std::move(fields), std::move(source));
}

// A bare literal such as 7 is an int, so these helpers fix which type the field value holds.
// Unsigned serves atom indices, counts and bit masks.
ErrorFieldValue u(std::uint64_t value) { return value; }
// Signed values are kept apart from unsigned ones; the cases use this for line numbers and
// operating system error codes.
ErrorFieldValue i(std::int64_t value) { return value; }
// Makes the value a std::string; a bare literal would be a const char pointer instead.
ErrorFieldValue s(std::string value) { return value; }
// A field that is present but holds no value. The checks expect it as Python None, as with `bond`
// in the bad bond type case.
const ErrorFieldValue none{};

// Runs once before the first test. A fatal failure in SetUp keeps googletest from running the
// tests at all, so a module that cannot be imported is reported once and not by every case.
class PythonEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // Built-in modules must be added to the table before Py_Initialize, which reads it. Later the
    // import below would not find the module among the built-in ones.
    PyImport_AppendInittab("tarvex", &PyInit_tarvex);
    Py_Initialize();
    // This reference is dropped at the end of SetUp, but the module stays in sys.modules, so later
    // imports in the tests return this same module object.
    Ref module = Ref::steal(PyImport_ImportModule("tarvex"));
    ASSERT_TRUE(module) << "import tarvex failed";
  }
};

// The initialiser does the work during static initialisation, before the tests run. Googletest
// takes ownership of the environment and deletes it, so nothing here may do so; the variable
// exists only to have something to initialise.
[[maybe_unused]] auto* const environment =
    ::testing::AddGlobalTestEnvironment(new PythonEnvironment);

// Fetching the raised exception also clears the interpreter's error indicator, so a failed check
// leaves nothing pending for the next Python call. The repr is used because it shows the
// exception's class as well as its text.
std::string python_error_text() {
  Ref raised = Ref::steal(PyErr_GetRaisedException());
  Ref text = Ref::steal(PyObject_Repr(raised.get()));
  return text ? PyUnicode_AsUTF8(text.get()) : "<unprintable>";
}

// Evaluates `check` with `e` bound to the exception; true when it holds.
::testing::AssertionResult holds(PyObject* exception, const char* check) {
  // Each check gets a new dictionary, so a name bound by one check cannot reach the next. Only the
  // imported modules themselves are shared.
  Ref globals = Ref::steal(PyDict_New());
  // The import statement and names such as type, isinstance and hasattr are found through this
  // entry. PyEval_GetBuiltins returns a borrowed reference, so it is not wrapped in a Ref.
  PyDict_SetItemString(globals.get(), "__builtins__", PyEval_GetBuiltins());
  PyDict_SetItemString(globals.get(), "e", exception);
  // The helper follows only __cause__, so an implicit __context__ never shows up in its list. An
  // operation error caused by a valence error gives ['OperationError', 'ValenceError']. The same
  // dictionary serves as globals and locals, which leaves tarvex, pathlib and chain where the
  // check will look them up.
  Ref setup =
      Ref::steal(PyRun_String("import tarvex, pathlib\n"
                              "def chain(x):\n"
                              "    out = []\n"
                              "    while x is not None:\n"
                              "        out.append(type(x).__name__); x = x.__cause__\n"
                              "    return out\n",
                              Py_file_input, globals.get(), globals.get()));
  if (!setup) return ::testing::AssertionFailure() << python_error_text();
  // Eval mode accepts a single expression and returns its value, which is why the checks join
  // their conditions with `and` and contain no statements.
  Ref result = Ref::steal(PyRun_String(check, Py_eval_input, globals.get(), globals.get()));
  // A check that raises, for example on an attribute the exception lacks, is a failure like a
  // false one. The word in the message tells the two apart.
  if (!result) return ::testing::AssertionFailure() << "raised " << python_error_text();
  // PyObject_IsTrue returns 1, 0 or -1, the last when the truth test itself raises. Comparing with
  // 1 keeps -1 from counting as success.
  if (PyObject_IsTrue(result.get()) == 1) return ::testing::AssertionSuccess();
  Ref text = Ref::steal(PyObject_Repr(exception));
  // A false check does not say which of its conditions failed, so the message shows the
  // exception's instance attributes to compare with the expression.
  Ref attributes = Ref::steal(PyObject_GetAttrString(exception, "__dict__"));
  Ref attributes_text = Ref::steal(PyObject_Repr(attributes.get()));
  return ::testing::AssertionFailure()
         << "does not hold for " << PyUnicode_AsUTF8(text.get()) << " "
         << (attributes_text ? PyUnicode_AsUTF8(attributes_text.get()) : "");
}

// One row of the table. The name becomes part of the test's name, so it must be unique and hold
// only letters, digits and underscores. The check is one Python expression that may use e, tarvex,
// pathlib and chain. Copies of a row share the same error.
struct Case {
  const char* name;
  Ptr error;
  const char* check;
};

// Googletest calls this while it registers the parameterised tests, which is before the
// environment starts Python. The rows may therefore hold C++ values and Python source text but
// must not create Python objects.
std::vector<Case> conversion_cases() {
  // The source of two cases with different outcomes: under OperationError it becomes a
  // ValenceError with domain and attributes, under MmffPropertiesError a plain ValueError. The
  // class of a cause thus depends on the error above it as well as on its own type.
  const Ptr valence =
      error("AtomValenceError", "AtomOutOfRange", "atom 7 is out of range for 3 atoms",
            {{"atom", u(7)}, {"atom_count", u(3)}});
  // Sits two levels down in the fallback case. FragmentsError and this error both become
  // ValueError there, so the chain still has three entries although two classes are lost.
  const Ptr topology = error("TopologyError", "SelfLoop", "bond 2 is a self-loop on atom 1");
  // Two C++ errors become three Python exceptions here: the check expects an EnumerationRunError
  // with domain 'stereoisomers' between the OperationError and the EnumerationError that carries
  // atom 9.
  const Ptr enumeration =
      error("EnumerationError", "InvalidFlipperAtom",
            "stereo flipper atom index 9 is outside the topology", {{"atom", u(9)}});
  // The innermost of three nested errors in the selection copy case. Its own __cause__ must be
  // None, which shows that the chain ends where the C++ sources end.
  const Ptr chain_row =
      error("BioRowChainError", "BioRowChainError", "chain row has no source chain identity");
  const Ptr traverse = error("BioRowTraverseError", "Chain",
                             "chain row has no source chain identity", {}, chain_row);
  // Supplies the message for the PDB accessor case. In that case the record tag goes in as text
  // and comes back from record_tag() as bytes, 'ATOM' as b'ATOM', while the stage name comes back
  // as an enum member.
  const Ptr pdb = error("PdbReadError", "PdbReadError",
                        "PDB input failed at line 12 during Record([65, 84, 79, 77]): bad",
                        {{"line_number", i(12)}, {"stage", s("Record")}, {"record_tag", s("ATOM")}},
                        error("PdbParseFailure", "Parse", "bad"));
  // The source of three file errors that treat it differently. Its code 2 becomes errno in each,
  // but the drawing error drops it as a cause, while the structure file error keeps it as a
  // ValueError. That last case is a plain OSError built with errno 2, for which Python itself
  // picks FileNotFoundError.
  const Ptr io = error("IoError", "NotFound", "No such file or directory (os error 2)",
                       {{"os_error_code", i(2)}});
  // An exception need not carry the class or text of the outer C++ error. MolecularFileError
  // around an SdfError arrives as SdfError itself, and DrawingWriteError around a DrawingError as
  // DrawingError. Some texts are built anew from the fields: the InChI error has message "x", yet
  // str(e) is 'inchi_to_key failed (InvalidInput): bad'. Where the C++ message is "x", a check on
  // str(e) therefore shows that the converter composed the text.
  return {
      {"operation_wraps_valence",
       error("OperationError", "Valence",
             "valence assignment failed: atom 7 is out of range for 3 atoms", {}, valence),
       "chain(e) == ['OperationError', 'ValenceError'] and e.domain == 'operation' and "
       "e.kind == 'Valence' and e.__cause__.domain == 'valence' and "
       "e.__cause__.kind == 'AtomOutOfRange' and e.__cause__.atom == 7 and "
       "e.__cause__.atom_count == 3 and e.args == ('valence assignment failed: atom 7 is out of "
       "range for 3 atoms',)"},
      {"no_source_has_none_cause",
       error("OperationError", "AtomPropertyIndex", "atom 5 is out of range for 2 atoms",
             {{"atom_index", u(5)}, {"atom_count", u(2)}}),
       "e.__cause__ is None and e.__suppress_context__ and e.atom_index == 5 and e.atom_count == "
       "2"},
      {"unknown_type_falls_back_to_value_error",
       error("OperationError", "InvalidTopology", "invalid topology: x", {},
             error("FragmentsError", "Edit", "fragment failed", {}, topology)),
       "chain(e) == ['OperationError', 'ValueError', 'ValueError'] and "
       "type(e.__cause__) is ValueError and e.__cause__.args == ('fragment failed',) and "
       "not hasattr(e.__cause__, 'domain') and not hasattr(e.__cause__, 'kind')"},
      {"enumeration_chain",
       error("OperationError", "Enumeration", enumeration->message(), {}, enumeration),
       "chain(e) == ['OperationError', 'EnumerationRunError', 'EnumerationError'] and "
       "e.__cause__.domain == 'stereoisomers' and e.__cause__.kind == 'Enumeration' and "
       "e.__cause__.__cause__.atom == 9"},
      {"second_group_has_no_domain",
       error("BioSelectionCopyError", "Traverse",
             "selection copy failed: chain row has no source chain identity", {}, traverse),
       "chain(e) == ['BioSelectionCopyError', 'BioRowTraverseError', 'BioRowChainError'] and "
       "not hasattr(e, 'domain') and str(e.__cause__.__cause__) == 'chain row has no source chain "
       "identity' and "
       "e.__cause__.__cause__.__cause__ is None"},
      {"batch_record_as_cause",
       error("OperationError", "Algorithm", "algorithm failed", {},
             error("BatchRecordError", "BatchRecordError", "parse at 4: bad smiles",
                   {{"operation", s("parse")}, {"index", u(4)}, {"message", s("bad smiles")}})),
       "type(e.__cause__) is ValueError and e.__cause__.domain == 'batch' and "
       "e.__cause__.kind == 'Record' and e.__cause__.index == 4 and "
       "e.__cause__.operation == 'parse' and e.__cause__.message == 'bad smiles'"},
      {"valence_bad_bond_type",
       error("AtomValenceError", "BadBondType", "Bad bond type",
             {{"bond", none}, {"order", s("Dative")}}),
       "type(e) is tarvex.ValenceError and e.bond is None and e.order is tarvex.BondOrder.DATIVE"},
      {"kekulize_not_kekulizable",
       error("KekulizeError", "NotKekulizable", "could not kekulize molecule; remaining atoms: []",
             {{"atoms", std::vector<std::uint64_t>{}}}),
       "e.kind == 'NotKekulizable' and e.problem_atoms == [] and e.domain == 'kekulize'"},
      {"sanitize_stage_object",
       error("SanitizeError", "Kekulize", "sanitization failed at Kekulize: x", {{"stage", u(0x8)}},
             error("KekulizeError", "AromaticAtomOutsideRing", "x", {{"atom", u(1)}})),
       "e.stage == tarvex.SanitizeStage.Kekulize and type(e.__cause__) is tarvex.KekulizeError"},
      {"sanitize_invalid_operations",
       error("SanitizeError", "InvalidOperations",
             "invalid sanitize operation bits 0x10000000; unknown bits 0x10000000",
             {{"bits", u(0x10000000)}, {"unknown_bits", u(0x10000000)}}),
       "e.bits == 0x10000000 and e.unknown_bits == 0x10000000 and e.__cause__ is None"},
      {"fingerprint_range_error",
       error("FingerprintValueError", "RangeError", "similarity parameter outside [0,1]: 1.5",
             {{"value", 1.5}}),
       "type(e) is tarvex.FingerprintError and e.value == 1.5 and e.domain == 'fingerprints'"},
      {"morgan_generator_message",
       error("MorganFingerprintError", "Generator", "radius too large", {},
             error("MorganGeneratorError", "Radius", "radius too large")),
       "type(e) is tarvex.MorganReadError and str(e) == 'Morgan generation failed: radius too "
       "large' and "
       "e.kind == 'Generator' and type(e.__cause__) is ValueError and str(e.__cause__) == 'radius "
       "too large'"},
      {"descriptor_algorithm_chain",
       error("DescriptorReadError", "Algorithm", "descriptor query failed", {},
             error("DescriptorError", "CrippenParamNumeric",
                   "descriptor `crippen`: parameter logp cell x is not a valid number",
                   {{"field", s("logp")}, {"cell", s("x")}})),
       "chain(e) == ['DescriptorReadError', 'DescriptorError'] and str(e) == 'descriptor query "
       "failed' and "
       "e.kind == 'Algorithm' and e.__cause__.kind == 'CrippenParamNumeric' and "
       "e.__cause__.field == 'logp' and e.__cause__.cell == 'x' and e.__cause__.__cause__ is None"},
      {"descriptor_missing_valence", error("DescriptorReadError", "MissingPreparedValence", "x"),
       "str(e).startswith('descriptor query requires a prepared valence assignment') and "
       "e.__cause__ is None and not e.__suppress_context__"},
      {"molecular_io_sdf_is_sdf_error",
       error("MolecularFileError", "Sdf", "expected SDF molecule payload, found query", {},
             error("SdfError", "WrongGraphKind", "expected SDF molecule payload, found query",
                   {{"expected", s("molecule")}, {"actual", s("query")}})),
       "type(e) is tarvex.SdfError and e.domain == 'io' and e.expected == 'molecule' and e.actual "
       "== 'query'"},
      {"molecular_io_path",
       error("MolecularFileError", "Io", "/no/such: No such file or directory (os error 2)",
             {{"path", s("/no/such")}}, io),
       "type(e) is tarvex.MolecularIoError and e.path == pathlib.Path('/no/such') and "
       "e.filename == e.path and e.os_error_code == 2 and e.errno == 2"},
      {"inchi_kind_object",
       error("InchiError", "InchiError", "x",
             {{"kind", s("InvalidInput")}, {"operation", s("inchi_to_key")}, {"detail", s("bad")}}),
       "str(e) == 'inchi_to_key failed (InvalidInput): bad' and not isinstance(e.kind, str) and "
       "e.kind == tarvex.InchiErrorKind.InvalidInput and e.operation == 'inchi_to_key' and "
       "e.detail == 'bad'"},
      {"drawing_write_is_os_error",
       error("DrawingWriteError", "Io",
             "drawing file /x/y.svg: No such file or directory (os error 2)",
             {{"path", s("/x/y.svg")}}, io),
       "type(e) is tarvex.DrawingWriteError and isinstance(e, OSError) and e.errno == 2 and "
       "e.strerror == 'No such file or directory (os error 2)' and e.filename == '/x/y.svg' and "
       "e.domain == 'drawing' and e.kind == 'Io' and e.__cause__ is None"},
      {"drawing_write_of_drawing_failure",
       error("DrawingWriteError", "Drawing", "invalid drawing dimensions 0x5", {},
             error("DrawingError", "InvalidDimensions", "invalid drawing dimensions 0x5",
                   {{"width", u(0)}, {"height", u(5)}})),
       "type(e) is tarvex.DrawingError and e.width == 0 and e.height == 5"},
      {"bio_read_io_is_os_error",
       error("StructureFileError", "Io", "x.pdb: No such file or directory", {{"path", s("x.pdb")}},
             io),
       "type(e) is FileNotFoundError and e.errno == 2 and e.filename == 'x.pdb' and "
       "e.domain == 'bio' and e.kind == 'Io' and type(e.__cause__) is ValueError"},
      {"bio_pdb_read_accessors",
       error("PdbReadError", "PdbReadError", pdb->message(),
             {{"line_number", i(12)}, {"stage", s("Record")}, {"record_tag", s("ATOM")}},
             error("PdbParseFailure", "Parse", "bad")),
       "type(e) is tarvex.BioPdbReadError and e.line_number() == 12 and e.record_tag() == b'ATOM' "
       "and "
       "e.stage() == tarvex.BioPdbReadStage.Record and e.kind == 'Pdb' and isinstance(e, "
       "tarvex.BioReadError)"},
      {"bio_selection_parse_kind",
       error("SelectionParseError", "Syntax", "Invalid selection syntax (at residue): 10:A"),
       "type(e) is tarvex.BioSelectionParseError and e.domain == 'bio' and e.kind == 'Parse' and "
       "e.__cause__ is None"},
      {"bio_selection_match_kind",
       error("SelectionMatchError", "ChainWithoutIdentity",
             "bio selection match failed: chain row has no source chain identity"),
       "type(e) is tarvex.BioSelectionMatchError and e.domain == 'bio' and e.kind == 'SelectionMatch' "
       "and type(e.__cause__) is tarvex.BioSelectionMatchError and str(e.__cause__) == str(e)"},
      {"bio_operation_of_a_selection_copy",
       error("StructureOperationError", "Selection",
             "selection copy failed: model row has no source model number", {},
             error("BioSelectionCopyError", "ModelWithoutNumber",
                   "selection copy failed: model row has no source model number")),
       "type(e) is tarvex.BioOperationError and e.domain == 'bio' and e.kind == 'Selection' and "
       "type(e.__cause__) is tarvex.BioSelectionCopyError"},
      {"protein_read_of_a_projection",
       error("ProteinReadError", "Projection", "protein projection lost source entity row 3", {},
             error("ProteinProjectionError", "MissingEntityMapping",
                   "protein projection lost source entity row 3")),
       "type(e) is tarvex.ProteinReadError and isinstance(e, tarvex.BioReadError) and "
       "e.domain == 'bio' and e.kind == 'Projection' and "
       "type(e.__cause__) is tarvex.ProteinProjectionError"},
      {"smarts_unexpected_character",
       error("SmartsParseError", "UnexpectedCharacter", "x",
             {{"context", s("atom")}, {"position", u(3)}, {"character", u(0xC3)}}),
       "e.character == '\\u00c3' and e.position == 3 and e.context == 'atom' and "
       "list(vars(e)).index('position') < list(vars(e)).index('character') < "
       "list(vars(e)).index('context')"},
      {"reaction_parse_role_and_bad_text",
       error("ReactionParseError", "Smiles", "x",
             {{"role", s("Reactant")}, {"template", u(0)}, {"text", s("C\xff")}}),
       "type(e) is UnicodeDecodeError"},
      {"reaction_model_role",
       error("ReactionModelError", "TemplateIndex",
             "Reactant template index 1 is outside 1 templates",
             {{"role", s("Reactant")}, {"index", u(1)}, {"count", u(1)}}),
       "e.role is tarvex.ReactionRole.Reactant and e.index == 1 and e.count == 1 and e.domain == "
       "'reaction'"},
      {"persistent_force_field_message",
       error("PersistentForceFieldError", "PersistentForceFieldError", "x",
             {{"kind", s("CoordinateCount")},
              {"atom_index", none},
              {"component", none},
              {"actual", u(5)},
              {"expected", u(7)}}),
       "str(e) == 'force field CoordinateCount: atom=None, component=None, actual=Some(5), "
       "expected=Some(7)' and "
       "e._actual == 5 and e._expected == 7 and e._requested is None and "
       "e._kind == tarvex.MolecularForceFieldErrorKind.CoordinateCount"},
      {"mmff_properties_cause_rule",
       error("MmffPropertiesError", "Valence", "bad valence", {}, valence),
       "chain(e) == ['MmffMolPropertiesError', 'ValueError'] and e.kind == 'Valence'"},
      {"property_string_kind_accessor",
       error("PropertyTextError", "UnsupportedKind",
             "property value kind IntVector has no verified source string projection"),
       "e.error_kind == 'UnsupportedKind' and 'kind' not in vars(e) and "
       "e.kind() is e.value_kind and e.value_kind == tarvex.PropertyValueKind.IntVector"},
      {"property_value_accessors",
       error("PropertyValueError", "KindMismatch", "x",
             {{"expected", s("Int")}, {"actual", s("Double")}}),
       "str(e) == 'property value has kind Double, expected Int' and "
       "e.expected() == tarvex.PropertyValueKind.Int and e.actual() == "
       "tarvex.PropertyValueKind.Double"},
      {"bio_structure_attributes_first",
       error("StructureTableError", "RowSpanOutOfBounds", "x",
             {{"start", u(1)}, {"len", u(2)}, {"table_len", u(2)}}),
       "list(vars(e)) == ['start', 'len', 'table_len', 'domain', 'kind'] and e.__cause__ is None"},
  };
}

// Two cases without a cause differ in __suppress_context__. It is true for AtomPropertyIndex, as
// after `raise ... from None`, because setting __cause__, even to None, sets the flag. It is false
// for MissingPreparedValence, whose cause was never set.
class ConversionTest : public ::testing::TestWithParam<Case> {};

// Runs once for each row. The conversion is expected to return the exception without raising it,
// so the result and the interpreter's error state are tested separately.
TEST_P(ConversionTest, ExceptionMatches) {
  const Case& c = GetParam();
  Ref exception = tarvex::py::exception_from_error(*c.error);
  // Must stop the test here, since holds puts the pointer into a dictionary and prints its repr.
  ASSERT_TRUE(exception);
  // Holds even when the conversion itself meets a Python error. The text "C\xff" in the reaction
  // case is not valid UTF-8, and the resulting UnicodeDecodeError is returned as the exception and
  // not left pending.
  ASSERT_FALSE(PyErr_Occurred());
  EXPECT_TRUE(holds(exception.get(), c.check));
}

// Naming tests after their rows lets one case be run alone with a filter such as
// Errors/ConversionTest.ExceptionMatches/enumeration_chain, and keeps names stable when rows are
// added in between.
INSTANTIATE_TEST_SUITE_P(Errors, ConversionTest, ::testing::ValuesIn(conversion_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Met as a cause, an error keeps its class only where its type is one the
// cause conversion recognises; raised directly it always gets its own class.
TEST(SourceConversion, SameExceptionDirectlyAndAsCause) {
  // One value goes through both entry points, so any difference in the results comes from the
  // conversion path and not from the error.
  const Ptr smiles = error("SmilesMoleculeError", "Parse", "SMILES parsing failed: bad", {},
                           error("SmilesParseError", "Bad", "bad"));
  Ref direct = tarvex::py::exception_from_error(*smiles);
  // SmilesMoleculeError is recognised on this path and stays a SmilesError. Its own source,
  // SmilesParseError, is not and becomes a ValueError.
  Ref as_cause = tarvex::py::source_error_to_exception(*smiles);
  EXPECT_TRUE(holds(direct.get(), "type(e) is tarvex.SmilesError and e.kind == 'Parse'"));
  EXPECT_TRUE(holds(as_cause.get(),
                    "type(e) is tarvex.SmilesError and e.kind == 'Parse' and "
                    "type(e.__cause__) is ValueError"));

  // The counterpart that is not recognised as a cause: the class falls back to ValueError even
  // though the error has a known variant and fields.
  const Ptr potential =
      error("PotentialStereoError", "AtomOutOfRange", "x", {{"atom", u(1)}, {"atom_count", u(1)}});
  Ref potential_cause = tarvex::py::source_error_to_exception(*potential);
  EXPECT_TRUE(holds(potential_cause.get(), "type(e) is ValueError"));
}

// Guards the helper the other tests rely on. If holds accepted everything, the whole table would
// pass without testing anything, so a false check and a raising one must both be rejected.
TEST(CheckHarness, ReportsFalseAndRaisingChecks) {
  // The error is a temporary that dies at the end of this statement, while the exception is used
  // afterwards. The exception must therefore hold its own data and not point back into the error.
  Ref exception = tarvex::py::exception_from_error(*error("McsError", "State", "x"));
  EXPECT_FALSE(holds(exception.get(), "e.kind == 'Other'"));
  EXPECT_FALSE(holds(exception.get(), "e.no_such_attribute"));
  // Comes after the raising check on purpose of order: it passes only if that check left no Python
  // error pending.
  EXPECT_TRUE(holds(exception.get(), "e.kind == 'State' and e.domain == 'mcs'"));
}

// Module attributes are for users; the converters use their own classes,
// except BatchValidationError, which is looked up at every failure.
TEST(ModuleAttributes, RebindingOnlyRedirectsBatchValidation) {
  Ref module = Ref::steal(PyImport_ImportModule("tarvex"));
  // Keeps the class alive and at hand while the module attribute is rebound, both for the
  // comparison and for putting it back.
  Ref original = Ref::steal(PyObject_GetAttrString(module.get(), "SmilesError"));
  // None is not a class, so a converter that looked the name up in the module could not produce a
  // SmilesError from it.
  ASSERT_EQ(PyObject_SetAttrString(module.get(), "SmilesError", Py_None), 0);
  Ref smiles = tarvex::py::exception_from_error(*error("SmilesMoleculeError", "Parse", "x"));
  // Compares the type object by identity, so a different class that happens to have the same name
  // would not pass.
  EXPECT_EQ(reinterpret_cast<PyObject*>(Py_TYPE(smiles.get())), original.get());
  // The module is shared by the whole process, and other checks refer to tarvex.SmilesError by
  // name.
  PyObject_SetAttrString(module.get(), "SmilesError", original.get());

  // Fetched before the script below replaces the attribute; afterwards the module no longer leads
  // to the original directly.
  Ref batch_class = Ref::steal(PyObject_GetAttrString(module.get(), "BatchValidationError"));
  Ref globals = Ref::steal(PyDict_New());
  PyDict_SetItemString(globals.get(), "__builtins__", PyEval_GetBuiltins());
  // The class is defined in this private dictionary, but the last assignment changes the shared
  // module, where the converter will find the subclass.
  Ref ran =
      Ref::steal(PyRun_String("import tarvex\n"
                              "class Narrower(tarvex.BatchValidationError): pass\n"
                              "tarvex.BatchValidationError = Narrower\n",
                              Py_file_input, globals.get(), globals.get()));
  ASSERT_TRUE(ran);
  const Ptr record = error("BatchRecordError", "BatchRecordError", "parse at 0: bad",
                           {{"operation", s("parse")}, {"index", u(0)}, {"message", s("bad")}});
  // The text is composed from two fields: error_count 1 gives "batch validation failed with 1
  // errors", and the summary, which brings its own "; ", is appended. No reason field is given,
  // and e.reason must then exist and be None.
  Ref batch = tarvex::py::exception_from_error(
      *error("BatchValidationError", "BatchValidationError", "x",
             {{"error_count", u(1)}, {"summary", s("; first error at parse: bad")}}, record));
  EXPECT_TRUE(
      holds(batch.get(),
            "type(e).__name__ == 'Narrower' and "
            "str(e) == 'batch validation failed with 1 errors; first error at parse: bad' and "
            "e.error_count == 1 and e.reason is None and e.__cause__.kind == 'Record'"));
  // Without this, later batch errors in the same process would be created as Narrower.
  PyObject_SetAttrString(module.get(), "BatchValidationError", batch_class.get());
}

TEST(RaiseLibraryError, SetsTheCurrentException) {
  // Unlike exception_from_error, this returns nothing to the caller and leaves the exception as
  // the interpreter's current one, as a C function does before it returns NULL to Python.
  tarvex::py::raise_library_error(
      *error("KekulizeError", "DuplicateDoneAtom", "done atom 2 repeats", {{"atom", u(2)}}));
  ASSERT_TRUE(PyErr_Occurred());
  // Takes ownership of the exception and clears the indicator, so the check runs, and the next
  // test starts, without a pending error.
  Ref raised = Ref::steal(PyErr_GetRaisedException());
  EXPECT_TRUE(holds(raised.get(), "type(e) is tarvex.KekulizeError and e.atom == 2"));
}

TEST(StereoisomerLock, CarriesContextAndCapturedCause) {
  // Setting and fetching at once is a short way to get a real KeyError instance, as if a Python
  // callback had raised it.
  PyErr_SetString(PyExc_KeyError, "from callback");
  Ref captured = Ref::steal(PyErr_GetRaisedException());
  // The first argument is used twice, in the text and as e.context: "iterator.next" and "poisoned"
  // give '... poisoned during iterator.next: poisoned'. The captured exception becomes the
  // __cause__ with its class unchanged.
  Ref lock = tarvex::py::stereoisomer_lock_poisoned_error("iterator.next", "poisoned", captured);
  EXPECT_TRUE(
      holds(lock.get(),
            "type(e) is RuntimeError and str(e) == 'stereoisomer binding lock poisoned during "
            "iterator.next: poisoned' and e.domain == 'stereoisomers' and "
            "e.kind == 'BindingLockPoisoned' and e.context == 'iterator.next' and "
            "type(e.__cause__) is KeyError"));
}

TEST(PersistentForceField, AtomIndexArgument) {
  // An output argument filled when extraction fails. The same Ref serves both failing calls, and
  // the second replaces what the first stored.
  Ref exception;
  Ref minus_one = Ref::steal(PyLong_FromLong(-1));
  // A negative number is still an integer, so the exception reports it as _atom_index == -1, while
  // the OverflowError from converting it is kept as the cause.
  EXPECT_FALSE(tarvex::py::extract_persistent_atom_index(minus_one.get(), 3, exception));
  EXPECT_TRUE(holds(exception.get(),
                    "str(e) == 'InvalidAtomIndex: invalid persistent force field input' and "
                    "e._atom_index == -1 and e._requested is None and "
                    "isinstance(e.__cause__, OverflowError)"));
  Ref text = Ref::steal(PyUnicode_FromString("a"));
  // A string has no integer value to report, so _atom_index is None here where the call above gave
  // -1.
  EXPECT_FALSE(tarvex::py::extract_persistent_atom_index(text.get(), 3, exception));
  EXPECT_TRUE(holds(exception.get(), "e._atom_index is None"));
  Ref two = Ref::steal(PyLong_FromLong(2));
  // On success the index itself is returned, and the exception left over from the earlier call
  // plays no part in the result.
  EXPECT_EQ(tarvex::py::extract_persistent_atom_index(two.get(), 3, exception), 2u);
}

}  // namespace
