// InChIKey: the hashed form of an InChI, computed by the InChI library.
//
// `molecule_to_inchi_key` makes the InChI through the conversion core of
// to_inchi.hpp and hashes it; `inchi_to_key` hashes a caller's InChI text
// without building a molecule. A return code other than success ends as
// InvalidInput "the InChI engine returned no identifier", with the code's
// meaning in the error's diagnostic.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "inchi/inchi_error.hpp"
#include "ops/molecule.hpp"

namespace tarvex::inchi {

// The key step's result: the key bytes (empty when the library refused)
// and the diagnostic of a refusal ("Invalid InChI prefix in generating
// InChI Key").
struct InchiKeyStep {
  std::string key;
  std::string diagnostic;
  int return_code = 0;
};

// Hashes `inchi` (read up to its first NUL) under the step name `operation`.
std::expected<InchiKeyStep, InchiError> inchi_key_step(std::string_view inchi,
                                                       std::string_view operation);

std::expected<std::string, InchiError> molecule_to_inchi_key(const ops::Molecule& molecule,
                                                             std::string_view options);

std::expected<std::string, InchiError> inchi_to_key(std::string_view inchi);

// Key bytes as text: empty is InvalidInput "the InChI engine returned no
// identifier" under `operation`; invalid UTF-8 is InvalidSourceOutput.
std::expected<std::string, InchiError> finish_inchi_key_result(std::string_view key,
                                                               std::string_view operation,
                                                               std::string diagnostic = {});

}  // namespace tarvex::inchi
