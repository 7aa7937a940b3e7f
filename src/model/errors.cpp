/*
 * Provides the definitions behind the model's error classes and the names of the valence phases.
 * The macro used here must match the one in the class declaration: the plain-record form for a
 * class that carries its fields itself, the type form for a class with a `Variant` of kinds.
 */
#include "model/errors.hpp"

#include "model/error_format.hpp"
// The printing hooks above come first: the templates find them when the
// definitions below instantiate them.
#include "base/error_type_impl.hpp"

namespace tarvex::model {

TARVEX_DEFINE_ERROR_PLAIN_RECORD(PropertyValueError);
TARVEX_DEFINE_ERROR_PLAIN_RECORD(NonElementAtomicNumber);

TARVEX_DEFINE_ERROR_TYPE(PropertyStoreError);
TARVEX_DEFINE_ERROR_TYPE(StereoGroupMemberError);
TARVEX_DEFINE_ERROR_TYPE(TemplateAttachmentOrderError);
TARVEX_DEFINE_ERROR_TYPE(TopologyError);
TARVEX_DEFINE_ERROR_TYPE(CoordinateBlockError);
TARVEX_DEFINE_ERROR_TYPE(QueryGraphError);
TARVEX_DEFINE_ERROR_TYPE(IndexMappingError);
TARVEX_DEFINE_ERROR_TYPE(QueryStateError);
TARVEX_DEFINE_ERROR_TYPE(BondListError);
TARVEX_DEFINE_ERROR_TYPE(AtomValenceError);
TARVEX_DEFINE_ERROR_TYPE(AtomPropertyError);
TARVEX_DEFINE_ERROR_TYPE(BondPropertyError);
TARVEX_DEFINE_ERROR_TYPE(DecimalPrefixError);
TARVEX_DEFINE_ERROR_TYPE(CipPropertyError);
TARVEX_DEFINE_ERROR_TYPE(TopologyEditError);

std::string_view name(ValencePhase phase) {
  switch (phase) {
    case ValencePhase::EffectiveAtomicNumber:
      return "EffectiveAtomicNumber";
    case ValencePhase::Explicit:
      return "Explicit";
    case ValencePhase::Implicit:
      return "Implicit";
  }
  // Reached only by a cast value. The switch has no default, so a compiler can warn when a new
  // phase lacks a case.
  return "<invalid>";
}

}  // namespace tarvex::model
