/*
 * Lists the Python classes of conformer embedding as a static table, each row pairing a class name
 * with the function that returns its type cell.
 */
#include "python/src/conformers/conformers_registration.hpp"

#include "python/src/conformers/embed_params_binding.hpp"
#include "python/src/conformers/embedding_binding.hpp"

namespace tarvex::py {
namespace {

constexpr RegistrationItem kEmbeddingRows[] = {
    class_item("EmbedParams", &embed_params_cell),
    class_item("EmbedMoleculeResult", &embed_molecule_result_cell),
    class_item("EmbedMultipleConfsResult", &embed_multiple_confs_result_cell),
};

}  // namespace

RegistrationRows embedding_rows() { return kEmbeddingRows; }

}  // namespace tarvex::py
