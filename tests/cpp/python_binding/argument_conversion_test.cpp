/*
 * Checks how Python arguments become C++ values, and the exact exception text when they do not.
 * Most tests walk a table: a Python expression is evaluated into an object, the converter runs on
 * it, and either the value or the pending exception is compared. A failed conversion returns an
 * empty result and leaves a Python exception set, which the test has to take before the next call
 * into Python. The UTF-8 check differs, as it returns its message directly. The path test also
 * changes the process environment, so the order of its steps matters.
 */
#include <gtest/gtest.h>

#include "python/src/machinery/argument_rules.hpp"
#include "python/src/registry/enum_like.hpp"
#include "python/src/machinery/object_lists.hpp"
#include "python/src/machinery/path_arguments.hpp"
#include "python/src/machinery/python_enums.hpp"
#include "python/src/machinery/type_checks.hpp"

#include <cstdlib>
#include <string>

namespace tarvex::py {
namespace {

// Runs one expression, not statements, in a fresh namespace holding the builtins and the `tarvex`
// module. PyDict_SetItemString takes its own reference, so the module handle may be dropped on
// return. On failure the traceback is printed, which clears the exception, and the result is
// empty.
Ref eval(const char* expression) {
  Ref globals = Ref::steal(PyDict_New());
  PyDict_SetItemString(globals.get(), "__builtins__", PyEval_GetBuiltins());
  Ref module = Ref::steal(PyImport_ImportModule("tarvex"));
  PyDict_SetItemString(globals.get(), "tarvex", module.get());
  Ref result = Ref::steal(PyRun_String(expression, Py_eval_input, globals.get(), globals.get()));
  if (!result) PyErr_Print();
  return result;
}

// The pending exception as "TypeName: message", cleared.
std::string take_error() {
  // Takes ownership of the exception and clears the indicator in one step, so the next case starts
  // with none pending.
  Ref error = Ref::steal(PyErr_GetRaisedException());
  if (!error) return "<none>";
  Ref text = Ref::steal(PyObject_Str(error.get()));
  return std::string(Py_TYPE(error.get())->tp_name) + ": " + PyUnicode_AsUTF8(text.get());
}

// `argument` is Python source. An empty `value` means the conversion must fail with `error`;
// otherwise `error` is blank.
struct EnumCase {
  const char* argument;
  const char* class_name;
  std::optional<std::int64_t> value;
  const char* error;
};

// Names match in lower case only, while integers come back as given, 99 included, and True counts
// as 1. A float is refused even when it is whole. The rejected text is quoted with escapes: a
// double quote, a backslash and a newline each appear in the message with a backslash.
TEST(ExtractPythonEnumMember, AcceptsMembersIntsAndLowerCaseNames) {
  const EnumCase cases[] = {
      {"tarvex.BondOrder.DOUBLE", "BondOrder", 2, ""},
      {"2", "BondOrder", 2, ""},
      {"True", "BondOrder", 1, ""},
      {"'double'", "BondOrder", 2, ""},
      {"99", "BondOrder", 99, ""},
      {"'DOUBLE'", "BondOrder", std::nullopt, "ValueError: invalid BondOrder string: \"DOUBLE\""},
      {"'Single'", "BondOrder", std::nullopt, "ValueError: invalid BondOrder string: \"Single\""},
      {"'a\"b\\\\c\\n'", "BondOrder", std::nullopt,
       "ValueError: invalid BondOrder string: \"a\\\"b\\\\c\\n\""},
      {"2.0", "BondOrder", std::nullopt, "TypeError: expected BondOrder, str or integer code"},
      {"'aa'", "ResidueInfoKind", 1, ""},
      {"'unknown'", "ResidueInfoKind", 0, ""},
      {"'detect'", "BioCoordinateFormat", 1, ""},
  };
  for (const EnumCase& c : cases) {
    Ref argument = eval(c.argument);
    ASSERT_TRUE(argument) << c.argument;
    const auto value = extract_python_enum_member(argument.get(), c.class_name);
    EXPECT_EQ(value, c.value) << c.argument;
    // take_error runs only when the conversion failed, so an unexpected success shows up as a
    // missing message.
    EXPECT_EQ(value ? std::string() : take_error(), c.error) << c.argument;
  }
}

// Mode names ignore case here, unlike the enum names above. True passes as code 1, False is code 0
// and is refused, and a rejected name is reported in the spelling it came in.
TEST(ArgumentRules, BatchErrorsMode) {
  struct Case {
    const char* argument;
    std::optional<BatchErrorPolicy> policy;
    const char* error;
  };
  const Case cases[] = {
      {"None", BatchErrorPolicy::raise_errors, ""},
      {"'RAISE'", BatchErrorPolicy::raise_errors, ""},
      {"'Keep'", BatchErrorPolicy::keep, ""},
      {"tarvex.BatchErrorMode.KEEP", BatchErrorPolicy::keep, ""},
      {"True", BatchErrorPolicy::raise_errors, ""},
      {"False", std::nullopt,
       "ValueError: unsupported errors mode code 0, expected BatchErrorMode.RAISE or KEEP"},
      {"'KEEP\\u00e9'", std::nullopt,
       "ValueError: unsupported errors mode 'KEEP\u00e9', expected one of: raise, keep"},
      {"1.0", std::nullopt, "TypeError: 'float' object cannot be interpreted as an integer"},
  };
  // A null pointer gives the same default as None.
  EXPECT_EQ(parse_batch_errors_mode(nullptr), BatchErrorPolicy::raise_errors);
  for (const Case& c : cases) {
    Ref argument = eval(c.argument);
    const auto policy = parse_batch_errors_mode(argument.get());
    EXPECT_EQ(policy, c.policy) << c.argument;
    EXPECT_EQ(policy ? std::string() : take_error(), c.error) << c.argument;
  }
}

TEST(ArgumentRules, SdfFormatVersion) {
  EXPECT_EQ(parse_sdf_format_version(std::nullopt), SdfFormatVersion::v2000);
  EXPECT_EQ(parse_sdf_format_version("V2K"), SdfFormatVersion::v2000);
  EXPECT_EQ(parse_sdf_format_version("v3000"), SdfFormatVersion::v3000);
  EXPECT_EQ(parse_sdf_format_version("V3K"), SdfFormatVersion::v3000);
  // The message shows the name in lower case, so `V4000` is reported as `v4000`.
  EXPECT_EQ(parse_sdf_format_version("V4000"), std::nullopt);
  EXPECT_EQ(take_error(),
            "ValueError: unsupported SDF format 'v4000', expected one of: v2000, v3000");
}

// Whether an argument was given decides, not what it contains. An empty optional as the result
// signals the conflict, so it must be kept apart from a returned string.
TEST(ArgumentRules, ParamsAndOptionsAreExclusiveByPresence) {
  EXPECT_EQ(check_params_options_exclusive(std::nullopt, std::nullopt), "");
  EXPECT_EQ(check_params_options_exclusive("-FixedH", std::nullopt), "-FixedH");
  EXPECT_EQ(check_params_options_exclusive(std::nullopt, "-SNon"), "-SNon");
  EXPECT_EQ(check_params_options_exclusive("", ""), std::nullopt);
  EXPECT_EQ(take_error(), "TypeError: params and options are mutually exclusive");
}

// Only a lone `~` or a leading `~/` is replaced. `~other`, a backslash after the tilde and a tilde
// further in stay literal.
TEST(PathArguments, ExpandHomeOnlyForTheMarkerForms) {
  ::setenv("HOME", "/home/tester", 1);
  EXPECT_EQ(expand_home("~"), std::filesystem::path("/home/tester"));
  EXPECT_EQ(expand_home("~/a.svg"), std::filesystem::path("/home/tester/a.svg"));
  EXPECT_EQ(expand_home("~other/a.svg"), std::filesystem::path("~other/a.svg"));
  EXPECT_EQ(expand_home("~\\a.svg"), std::filesystem::path("~\\a.svg"));
  EXPECT_EQ(expand_home("a/~/b"), std::filesystem::path("a/~/b"));
  EXPECT_EQ(expand_home(""), std::filesystem::path(""));
  ::unsetenv("HOME");
  // With HOME unset, a path that needs no expansion still passes; only the marker form fails.
  EXPECT_EQ(expand_home("plain.svg"), std::filesystem::path("plain.svg"));
  EXPECT_EQ(expand_home("~/a.svg"), std::nullopt);
  EXPECT_EQ(take_error(), "ValueError: cannot expand '~': HOME is not set");
  // Python's own rules read Python's view of the environment.
  eval("__import__('os').environ.__setitem__('HOME', '/home/python')");
  // The assignment goes through `__setitem__` because eval takes an expression. Python fills
  // os.environ when os is imported, so later C calls to setenv or unsetenv do not show in it.
  EXPECT_EQ(expand_user_path("~/x.pdb"), std::filesystem::path("/home/python/x.pdb"));
  EXPECT_EQ(expand_user_path("data/x.pdb"), std::filesystem::path("data/x.pdb"));
}

// A sequence cut off by the end of input is incomplete, while one broken by a wrong byte is
// invalid. In `a\xe2\x82z` two bytes fit before `z`, so 2 bytes are reported from index 1. After
// `\xed` the byte `\xa0` would start a surrogate, so just the first byte is counted.
TEST(Utf8Validation, DecoderMessages) {
  struct Case {
    std::string bytes;
    const char* error;
  };
  const Case cases[] = {
      {"plain", ""},
      {"caf\xc3\xa9", ""},
      {"ab\xff", "invalid utf-8 sequence of 1 bytes from index 2"},
      {"a\xe2\x82", "incomplete utf-8 byte sequence from index 1"},
      {"a\xe2\x82z", "invalid utf-8 sequence of 2 bytes from index 1"},
      {"\xed\xa0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"\xf0\x9f\x98", "incomplete utf-8 byte sequence from index 0"},
  };
  for (const Case& c : cases) {
    const auto checked = validate_utf8(c.bytes);
    EXPECT_EQ(checked ? std::string() : checked.error(), c.error) << c.bytes;
  }
}

TEST(TypeChecks, MismatchMessagesCarryTheArgumentNote) {
  Ref number = eval("3");
  EXPECT_EQ(downcast_argument(number.get(), enum_like_cell(EnumLike::SanitizeStage), "params"),
            nullptr);
  // The exception is taken by hand here because the argument name sits in its `__notes__` list,
  // which str() does not include.
  Ref error = Ref::steal(PyErr_GetRaisedException());
  Ref text = Ref::steal(PyObject_Str(error.get()));
  EXPECT_STREQ(PyUnicode_AsUTF8(text.get()), "'int' object is not an instance of 'SanitizeStage'");
  Ref notes = Ref::steal(PyObject_GetAttrString(error.get(), "__notes__"));
  ASSERT_TRUE(notes);
  Ref note = Ref::steal(PyObject_Repr(notes.get()));
  EXPECT_STREQ(PyUnicode_AsUTF8(note.get()), "[\"while processing 'params'\"]");
  EXPECT_EQ(downcast_argument(Py_None, enum_like_cell(EnumLike::SanitizeStage), "params"), nullptr);
  EXPECT_EQ(take_error(), "TypeError: 'None' is not an instance of 'SanitizeStage'");
}

TEST(EnumLike, SanitizeStagesAreTheSharedMembers) {
  Ref kekulize = sanitize_stage_object_from_flag(0x8);
  Ref attribute = eval("tarvex.SanitizeStage.Kekulize");
  // Pointers are compared, not values: the flag lookup must return the very object that the class
  // attribute holds.
  EXPECT_EQ(kekulize.get(), attribute.get());
  EXPECT_EQ(sanitize_stage_object_from_flag(0x800).get(),
            eval("tarvex.SanitizeStage.CleanupAtropisomers").get());
  EXPECT_EQ(sanitize_stage_object_from_flag(0).get(), eval("tarvex.SanitizeStage.None_").get());
  // A newly built instance is a different object from the shared member but must still compare
  // equal to it.
  Ref own = new_enum_like_instance(EnumLike::BioPdbReadStage, 1);
  Ref shared = eval("tarvex.BioPdbReadStage.Record");
  EXPECT_NE(own.get(), shared.get());
  EXPECT_EQ(PyObject_RichCompareBool(own.get(), shared.get(), Py_EQ), 1);
  Ref text = eval("'any_heavy_atom'");
  EXPECT_EQ(enum_like_argument(text.get(), EnumLike::McsAtomComparator), 3);
  Ref other = eval("'Any_heavy_atom'");
  EXPECT_EQ(enum_like_argument(other.get(), EnumLike::McsAtomComparator), std::nullopt);
}

}  // namespace
}  // namespace tarvex::py
