#include "python/src/stereoisomers/stereoisomers_registration.hpp"

namespace tarvex::py {
namespace {

constexpr RegistrationItem kStereoisomerRows[] = {
    pending_class("StereoisomerOptions"),
    pending_class("StereoisomerRandomSource"),
    pending_class("StereoisomerIterator"),
    exception_item("EnumerationError"),
    exception_item("EnumerationRunError"),
};

}  // namespace

RegistrationRows stereoisomer_rows() { return kStereoisomerRows; }

}  // namespace tarvex::py
