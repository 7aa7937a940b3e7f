#include "python/src/archive/archive_registration.hpp"

#include "python/src/archive/archive_binding.hpp"

namespace tarvex::py {
namespace {

constexpr RegistrationItem kPickleRows[] = {
    exception_item("PickleError"),
    module_function(&molecule_from_binary_function_def),
};

}  // namespace

RegistrationRows pickle_rows() { return kPickleRows; }

}  // namespace tarvex::py
