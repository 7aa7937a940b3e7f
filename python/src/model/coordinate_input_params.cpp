// Coordinate2DInputParams: how the caller-supplied 2D coordinate methods of
// Molecule treat a third column (its one field, `z_policy`); and the two
// parameter classes of the caller-supplied 3D conformer methods:
// Coordinate3DInputParams (whether an appended conformer is three-dimensional)
// and Replace3DCoordinatesParams (which stored conformer, by id, is replaced).
#include "python/src/model/coordinate_input_params.hpp"

#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "python/src/machinery/parameter_class.hpp"
#include "python/src/machinery/python_helpers.hpp"
#include "python/src/registry/enum_like.hpp"

namespace tarvex::py {
namespace {

// Appended directly to the last sentence of each class doc, hence the two leading newlines that
// start a new paragraph.
constexpr const char* kInputParamsClosing =
    "\n\nSet fields in the constructor or assign them afterward. Omitted values use the\n"
    "documented constructor defaults; invalid assignments leave the previous value unchanged.";

using InputRecord = ops::Coordinate2DInputParams;

// A CoordinateZPolicy member, or one of its texts matched exactly.
bool store_z_policy(PyObject* value, InputRecord& record) {
  // A member is tried before the text. The cast takes the member's index as the policy's numeric
  // value, and load_z_policy casts the other way, so the order of the Python members and the
  // values of ops::CoordinateZPolicy must stay in step.
  if (auto member = enum_like_value(value, EnumLike::CoordinateZPolicy)) {
    record.z_policy = static_cast<ops::CoordinateZPolicy>(*member);
    return true;
  }
  if (!PyUnicode_Check(value)) {
    PyErr_SetString(PyExc_TypeError, "expected CoordinateZPolicy or str");
    return false;
  }
  Py_ssize_t size = 0;
  // The bytes belong to the str object and stay valid while it lives, so `text` needs no copy. A
  // str that cannot be encoded, such as one with a lone surrogate, fails here with Python's own
  // error.
  const char* utf8 = PyUnicode_AsUTF8AndSize(value, &size);
  if (utf8 == nullptr) return false;
  const std::string_view text(utf8, static_cast<std::size_t>(size));
  constexpr std::pair<std::string_view, ops::CoordinateZPolicy> kTexts[] = {
      {"error", ops::CoordinateZPolicy::Error},
      {"require_zero", ops::CoordinateZPolicy::RequireZero},
      {"ignore", ops::CoordinateZPolicy::Ignore}};
  // The comparison is exact, with no trimming or case folding: "ignore" matches, while "Ignore"
  // and " ignore" go on to the ValueError. The record is written only on a match, so a refused
  // text leaves the previous policy in place.
  for (const auto& [name, policy] : kTexts) {
    if (text == name) {
      record.z_policy = policy;
      return true;
    }
  }
  // The text in double quotes, escaped as a debug form would print it.
  std::string quoted = "\"";
  for (const char c : text) {
    switch (c) {
      case '"': quoted += "\\\""; break;
      case '\\': quoted += "\\\\"; break;
      case '\n': quoted += "\\n"; break;
      case '\r': quoted += "\\r"; break;
      case '\t': quoted += "\\t"; break;
      case '\0': quoted += "\\0"; break;
      default:
        // The cast to unsigned matters where char is signed: bytes of a multi-byte UTF-8 character
        // would otherwise be negative, count as below 0x20 and be escaped one by one. As written
        // they are copied through unchanged.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
          char escaped[12];
          std::snprintf(escaped, sizeof escaped, "\\u{%x}", static_cast<unsigned char>(c));
          quoted += escaped;
        } else {
          quoted.push_back(c);
        }
    }
  }
  quoted += '"';
  const std::string message = "invalid CoordinateZPolicy string " + quoted +
                              "; expected one of: ignore, require_zero, error";
  PyErr_SetString(PyExc_ValueError, message.c_str());
  return false;
}
// Reads the policy back as the enum member, so a field assigned as the text "ignore" is returned
// as a member and not as a str.
Ref load_z_policy(const InputRecord& record) {
  return enum_member_object(EnumLike::CoordinateZPolicy, static_cast<std::size_t>(record.z_policy));
}

// Describes the class to ParameterClassBinding, which supplies the type cell and the argument
// reader used at the end of the file. The two specs further down follow the same pattern.
struct Coordinate2DInputSpec {
  using Record = InputRecord;
  // The field table, the doc string and the declaration are all function statics because the
  // declaration is given pointers to the other two. They are built once, on the first call, and
  // the doc must be complete before its c_str() is taken.
  static const ParameterClass<Record>& declaration() {
    static const ParameterField<Record> fields[] = {
        {"z_policy",
         "Policy for a Z column supplied to a 2D coordinate API: ignore, require_zero, or error.",
         &store_z_policy, &load_z_policy},
    };
    static const std::string doc =
        std::string("Coordinate2DInputParams(z_policy=...)\n--\n\n"
                    "Writable configuration for caller-supplied 2D coordinates and optional "
                    "Z-column policy.") +
        kInputParamsClosing;
    // The final 1 is the length of `fields`; it has to grow with the table when a field is added.
    static const ParameterClass<Record> declaration{"Coordinate2DInputParams", doc.c_str(), fields,
                                                    1};
    return declaration;
  }
};
using Coordinate2DInputBinding = ParameterClassBinding<Coordinate2DInputSpec>;

std::optional<InputRecord> input_params_argument_record(PyObject* object, const char* argument) {
  return Coordinate2DInputBinding::read_argument(object, argument);
}

// ---- 3D conformer input ------------------------------------------------------------------

struct Coordinate3DInputSpec {
  using Record = ops::Coordinate3DInputParams;
  // The single bool field needs no hand-written store and load pair: flag_field is given the
  // member pointer instead.
  static const ParameterClass<Record>& declaration() {
    static const ParameterField<Record> fields[] = {
        flag_field<Record, &Record::is_3d>(
            "is_3d", "Whether the conformer/input is designated three-dimensional."),
    };
    static const std::string doc =
        std::string("Coordinate3DInputParams(is_3d=True)\n--\n\n"
                    "Writable configuration for caller-supplied 3D conformers.") +
        kInputParamsClosing;
    static const ParameterClass<Record> declaration{"Coordinate3DInputParams", doc.c_str(), fields,
                                                    1};
    return declaration;
  }
};
using Coordinate3DInputBinding = ParameterClassBinding<Coordinate3DInputSpec>;

// An int in the unsigned 64-bit range; negative, too large and non-integer
// values raise the argument conversion's error.
bool store_replace_conformer_id(PyObject* value, ops::Replace3DCoordinatesParams& record) {
  // Converted before the record is touched, so a refused value leaves the earlier id in place.
  // Whether a conformer with this id exists is not checked here, since the record knows no
  // molecule.
  const auto id = to_u64(value);
  if (!id) return false;
  record.conformer_id = *id;
  return true;
}
Ref load_replace_conformer_id(const ops::Replace3DCoordinatesParams& record) {
  return to_python(record.conformer_id);
}

// The field is an id and not a list position: with stored conformers of ids 4 and 7, the second
// one is chosen by 7, not by 1.
struct Replace3DCoordinatesSpec {
  using Record = ops::Replace3DCoordinatesParams;
  static const ParameterClass<Record>& declaration() {
    static const ParameterField<Record> fields[] = {
        {"conformer_id",
         "Stored 3D conformer identifier used by this operation; not its position in the "
         "conformer list.",
         &store_replace_conformer_id, &load_replace_conformer_id},
    };
    static const std::string doc =
        std::string("Replace3DCoordinatesParams(conformer_id=0)\n--\n\n"
                    "Writable configuration for replacement of a stored 3D conformer by ID.") +
        kInputParamsClosing;
    static const ParameterClass<Record> declaration{"Replace3DCoordinatesParams", doc.c_str(),
                                                    fields, 1};
    return declaration;
  }
};
using Replace3DCoordinatesBinding = ParameterClassBinding<Replace3DCoordinatesSpec>;

}  // namespace

// The cells and readers from here on are the outside access to the bindings, whose types are local
// to this file.
ClassTypeCell& coordinate_3d_input_params_cell() { return Coordinate3DInputBinding::cell(); }
ClassTypeCell& replace_3d_coordinates_params_cell() { return Replace3DCoordinatesBinding::cell(); }

// Hands the record out by value, so later assignments to the Python object do not alter a call
// that has already read its parameters.
std::optional<ops::Coordinate3DInputParams> coordinate_3d_input_params_argument(
    PyObject* object, const char* argument) {
  return Coordinate3DInputBinding::read_argument(object, argument);
}

std::optional<ops::Replace3DCoordinatesParams> replace_3d_coordinates_params_argument(
    PyObject* object, const char* argument) {
  return Replace3DCoordinatesBinding::read_argument(object, argument);
}

ClassTypeCell& coordinate_2d_input_params_cell() { return Coordinate2DInputBinding::cell(); }

std::optional<ops::Coordinate2DInputParams> coordinate_2d_input_params_argument(
    PyObject* object, const char* argument) {
  return Coordinate2DInputBinding::read_argument(object, argument);
}

}  // namespace tarvex::py
