// Errors of the molecule file entry points: SD records (`SdfError`) and every
// entry that reads or writes MOL, SD, mol2 and XYZ text or files
// (`MolecularIoError`).
//
// Part of the vocabulary that "molfile/file_errors.hpp" gathers; include this
// header for these types alone. Inner errors held behind Box are only
// declared here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "errors/error_type.hpp"
#include "errors/platform_errors.hpp"
#include "model/errors.hpp"

namespace tarvex::errors {

class MolfileFinalizeError;
class MolfileReadError;
class Mol2PostError;
class Mol2ReadError;
class MolWriteError;
class XyzReadError;
class XyzWriteError;

// The entries that turn one SD record into a record value or a molecule.
// `expected` and `actual` of WrongGraphKind are "molecule" or "query_graph".
class SdfError final : public Error {
 public:
  TARVEX_ERROR_WRAP(Read, "SDF reading failed: {0}", Box<MolfileReadError>);
  TARVEX_ERROR_WRAP(Post, "SDF finalization failed: {0}", Box<MolfileFinalizeError>);
  TARVEX_ERROR_WRAP(Construction, "SDF construction failed: {0}", AnyError);
  TARVEX_ERROR_WRAP(QueryGraph, "SDF query graph validation failed: {0}",
                    Box<model::QueryGraphError>);
  TARVEX_ERROR_VARIANT(QueryRecord,
                       "query-bearing SDF record cannot be represented as a concrete molecule");
  TARVEX_ERROR_VARIANT(WrongGraphKind, "expected SDF {expected} payload, found {actual}",
                       (std::string_view, expected), (std::string_view, actual));
  using Variant = std::variant<Read, Post, Construction, QueryGraph, QueryRecord, WrongGraphKind>;
  TARVEX_ERROR_TYPE(SdfError);
};

// The molecule file entry points. `format` is "MOL", "SDF", "XYZ" or "MOL2";
// `path` is the path as the entry used it (after "~" expansion).
class MolecularIoError final : public Error {
 public:
  TARVEX_ERROR_VARIANT(Io, "{path}: {source}", (std::string, path), (Box<IoError>, source));
  TARVEX_ERROR_WRAP(XyzRead, "XYZ read: {0}", Box<XyzReadError>);
  TARVEX_ERROR_WRAP(XyzWrite, "XYZ write: {0}", Box<XyzWriteError>);
  TARVEX_ERROR_TRANSPARENT(Construction, AnyError);
  TARVEX_ERROR_WRAP(Mol2Read, "MOL2 read: {0}", Box<Mol2ReadError>);
  TARVEX_ERROR_WRAP(Mol2Post, "MOL2 finalization: {0}", Box<Mol2PostError>);
  TARVEX_ERROR_TRANSPARENT(MolWrite, Box<MolWriteError>);
  TARVEX_ERROR_TRANSPARENT(Sdf, Box<SdfError>);
  TARVEX_ERROR_VARIANT(NoRecord, "{format} found no molecule record",
                       (std::string_view, format));
  TARVEX_ERROR_VARIANT(OutputUtf8, "{format} output is not UTF-8: {source}",
                       (std::string_view, format), (Box<Utf8Error>, source),
                       (std::uint64_t, valid_up_to), (std::optional<std::uint64_t>, error_len));
  TARVEX_ERROR_VARIANT(Parameter, "{parameter}: {detail}", (std::string_view, parameter),
                       (std::string, detail));
  using Variant = std::variant<Io, XyzRead, XyzWrite, Construction, Mol2Read, Mol2Post, MolWrite,
                               Sdf, NoRecord, OutputUtf8, Parameter>;
  TARVEX_ERROR_TYPE(MolecularIoError);
};

// `Io` for a path and a system error code.
MolecularIoError molecular_io_error(std::string path, int os_code);
// `Io` for a path and a failure that has no system code.
MolecularIoError molecular_io_error(std::string path, std::string message);
// `OutputUtf8` for bytes that are not UTF-8; nothing for valid text.
std::optional<MolecularIoError> output_utf8_error(std::string_view format, std::string_view bytes);

}  // namespace tarvex::errors
