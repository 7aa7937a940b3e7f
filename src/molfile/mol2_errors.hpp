// Errors of reading MOL2 blocks: the reader itself and its post-processing
// stages.
//
// Part of the vocabulary that "molfile/file_errors.hpp" gathers; include this
// header for these types alone. Inner errors held behind Box are only
// declared here.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "errors/error_type.hpp"
#include "errors/platform_errors.hpp"
#include "model/errors.hpp"

namespace tarvex::errors {

class UnsupportedKind;

// Reading a MOL2 block.
class Mol2ReadError final : public Error {
 public:
  TARVEX_ERROR_WRAP(Parse, "MOL2 parse failed: {0}", std::string);
  TARVEX_ERROR_VARIANT(Unsupported, "detached MOL2 reader does not support {feature}",
                       (std::string_view, feature));
  TARVEX_ERROR_WRAP(Topology, "invalid detached MOL2 topology: {0}", Box<model::TopologyError>);
  TARVEX_ERROR_WRAP(Coordinates, "invalid detached MOL2 coordinates: {0}",
                    Box<model::CoordinateBlockError>);
  TARVEX_ERROR_WRAP(PropertyString, "{0}", Box<UnsupportedKind>);
  TARVEX_ERROR_WRAP(AtomProperty, "invalid atom property: {0}", Box<model::AtomPropertyError>);
  TARVEX_ERROR_WRAP(MoleculeProperty, "invalid molecule property: {0}",
                    Box<model::PropertyStoreError>);
  using Variant = std::variant<Parse, Unsupported, Topology, Coordinates, PropertyString,
                               AtomProperty, MoleculeProperty>;
  TARVEX_ERROR_TYPE(Mol2ReadError);
};

// A failed post-processing stage of a MOL2 read; the source is an error of
// any type.
class Mol2PostError final : public Error {
 public:
  TARVEX_ERROR_VARIANT(Record, "MOL2 {stage} failed: {source}", (std::string_view, stage),
                       (AnyError, source));
  TARVEX_ERROR_RECORD_TYPE(Mol2PostError);
};

}  // namespace tarvex::errors
