#include "python/src/conformers/conformers_registration.hpp"

namespace tarvex::py {
namespace {

constexpr RegistrationItem kEmbeddingRows[] = {
    pending_class("EmbedParams"),
    pending_class("EmbedMoleculeResult"),
    pending_class("EmbedMultipleConfsResult"),
};

}  // namespace

RegistrationRows embedding_rows() { return kEmbeddingRows; }

}  // namespace tarvex::py
