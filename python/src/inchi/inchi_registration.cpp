#include "python/src/inchi/inchi_registration.hpp"

#include "python/src/inchi/inchi_binding.hpp"

namespace tarvex::py {
namespace {

constexpr RegistrationItem kInchiRows[] = {
    class_item("InchiReadParams", &inchi_read_params_cell),
    class_item("InchiWriteParams", &inchi_write_params_cell),
    enum_like_class(EnumLike::InchiErrorKind),
    exception_item("InchiError"),
    module_function(&inchi_to_key_function),
};

}  // namespace

RegistrationRows inchi_rows() { return kInchiRows; }

}  // namespace tarvex::py
