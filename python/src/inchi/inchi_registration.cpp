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

// ---- exception-table rows: which exception each library error type of this
// folder becomes (attribute rules as in exceptions/exceptions_convert.hpp) ----

namespace {

using enum convert::Arrangement;
using enum convert::CauseRule;
using convert::ConverterSpec;
using convert::VariantRule;
using convert::kNoRules;

constexpr ConverterSpec kInchiExceptionRows[] = {
    {"InchiError", "InchiError", "inchi", kCauseLast, false, kNoRules, &convert::make_inchi_error},
};

}  // namespace

ConverterRows inchi_exception_rows() { return kInchiExceptionRows; }

}  // namespace tarvex::py
