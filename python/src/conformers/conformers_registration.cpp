#include "python/src/conformers/conformers_registration.hpp"

#include "python/src/conformers/embed_params_binding.hpp"

namespace tarvex::py {
namespace {

constexpr RegistrationItem kEmbeddingRows[] = {
    class_item("EmbedParams", &embed_params_cell),
    pending_class("EmbedMoleculeResult"),
    pending_class("EmbedMultipleConfsResult"),
};

}  // namespace

RegistrationRows embedding_rows() { return kEmbeddingRows; }

}  // namespace tarvex::py
