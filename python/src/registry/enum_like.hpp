// Enum-like classes: native classes that stand for closed sets of named
// values. Each member is one Python object for the life of the process; the
// class attributes, `_enum_string_values` and every accessor that returns a
// member hand out references to that same object.
#pragma once

#include "python/src/machinery/class_machinery.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tarvex::py {

enum class EnumLike : std::uint8_t {
  MmffVariant,
  McsAtomComparator,
  McsBondComparator,
  SdfCoordinateMode,
  CoordinateDimension,
  InchiErrorKind,
  RotatableBondsOptions,
  TautomerEnumerationStatus,
  ValenceModel,
  ReactionRole,
  ReactionValidationSeverity,
  ReactionValidationIssueKind,
  BioHelixClass,
  BioConnectionKind,
  BioAssemblySpecialKind,
  BioSoftwareClassification,
  BioAsu,
  BioPdbReadStage,
  BioMmcifReadStage,
  UffParameterErrorKind,
  Mol2Type,
  SdfFormat,
  MolecularForceFieldErrorKind,
  PropertyValueKind,
  SdfPropertyListTarget,
  SanitizeStage,
  AromaticityModel,
  CoordinateZPolicy,
  ParityPolicy,
};
inline constexpr std::size_t kEnumLikeClassCount = 29;

// One member: attribute name, text form and stored value (the position in
// declaration order, or the sanitize flag bit for SanitizeStage).
struct EnumLikeMember {
  std::string_view name;
  std::string_view text;
  std::uint16_t value;
};

struct EnumLikeDeclaration {
  std::string_view class_name;
  std::string_view description;  // the docstring before "Declared values: "
  std::span<const EnumLikeMember> members;
  bool compares_by_value;  // all but MmffVariant
};

// The declaration of every enum-like class, indexed by EnumLike.
std::span<const EnumLikeDeclaration> enum_like_declarations();

// The class's type cell (type created on first use).
ClassTypeCell& enum_like_cell(EnumLike kind);

// The class's type object for the binding code; null with the error set when
// it cannot be created.
PyTypeObject* enum_like_type(EnumLike kind);

// A new reference to the shared member object at position, created on first
// use; null with the Python error set if it cannot be created.
Ref enum_member_object(EnumLike kind, std::size_t position);

// The shared SanitizeStage member of a library sanitize stage (0 or one flag
// bit 0x1..0x800); null with the Python error set.
Ref sanitize_stage_object_from_flag(std::uint16_t stage);

// A fresh instance holding value, not the shared member. Only the exception
// makers that attach their own kind or stage objects use it.
Ref new_enum_like_instance(EnumLike kind, std::uint16_t value);

// The stored value when object is an instance of the class.
std::optional<std::uint16_t> enum_like_value(PyObject* object, EnumLike kind);

// Argument form of the nine classes taken as arguments: an instance, or one
// of the texts of `_enum_string_values` (compared exactly). The member value,
// or nothing when object is neither; the caller raises its own message.
std::optional<std::uint16_t> enum_like_argument(PyObject* object, EnumLike kind);

// enum_like_argument for an argument that must convert: on failure raises
// ValueError "invalid <Class> string \"<text>\"; expected one of: <forms>"
// for a text (quoted with backslash escapes, the forms in declaration order)
// and TypeError "expected <Class> or str" for anything else; a text without
// a UTF-8 form raises the interpreter's encoding error.
std::optional<std::uint16_t> enum_like_converted(PyObject* object, EnumLike kind);

// Text as a double-quoted literal: backslash, double quote, tab, carriage
// return, line feed and NUL escaped with a backslash, other non-printable
// characters as \u{hex}. Null with the Python error set on failure.
std::optional<std::string> enum_like_quoted(PyObject* text);

}  // namespace tarvex::py
