/*
 * Both entry points, one taking a molecule and one taking InChI text, meet in one hashing step
 * that calls the InChI library under its lock. A refusal by the library is not yet an error there:
 * the step hands back an empty key with a diagnostic. The finishing step turns that empty key into
 * the caller's `InchiError`, so a key must pass through it before use.
 */
#include "inchi/inchi_key.hpp"

#include <inchi_api.h>

#include <array>
#include <cstring>

#include "inchi/library.hpp"
#include "inchi/to_inchi.hpp"

namespace tarvex::inchi {
namespace {

// The library writes 27 characters and a NUL; the extension blocks (never
// requested) would take 64 and a NUL.
constexpr std::size_t kKeyBuffer = 32;
constexpr std::size_t kExtraBuffer = 72;

}  // namespace

std::expected<InchiKeyStep, InchiError> inchi_key_step(std::string_view inchi,
                                                       std::string_view operation) {
  // The view need not end in a NUL, but the C function needs one, hence the copy. Without a NUL
  // inside, `find` gives npos and the whole text is kept.
  const std::string source(inchi.substr(0, inchi.find('\0')));
  std::array<char, kKeyBuffer> key{};
  std::array<char, kExtraBuffer> extra1{};
  std::array<char, kExtraBuffer> extra2{};
  int code = 0;
  {
    auto lock = lock_library();
    code = GetINCHIKeyFromINCHI(source.c_str(), 0, 0, key.data(), extra1.data(), extra2.data());
  }
  InchiKeyStep step;
  step.return_code = code;
  if (code == INCHIKEY_OK) {
    // The search is bounded by the buffer, so a missing terminator is reported instead of read
    // past. For a full key the NUL stands at offset 27, which becomes the length.
    const void* nul = std::memchr(key.data(), '\0', key.size());
    if (nul == nullptr) {
      return std::unexpected(InchiError(InchiErrorKind::InvalidSourceOutput, operation,
                                        "successful InChIKey output is not NUL-terminated"));
    }
    step.key.assign(key.data(), static_cast<const char*>(nul) - key.data());
    return step;
  }
  std::string diagnostic(key_return_code_words(code));
  diagnostic += " in generating InChI Key";
  step.diagnostic = std::move(diagnostic);
  return step;
}

std::expected<std::string, InchiError> finish_inchi_key_result(std::string_view key,
                                                               std::string_view operation,
                                                               std::string diagnostic) {
  return inchi_text_from_bytes(key, operation, std::move(diagnostic));
}

std::expected<std::string, InchiError> molecule_to_inchi_key(const ops::Molecule& molecule,
                                                             std::string_view options) {
  InchiLibraryOutput output;
  auto converted = convert_molecule_to_inchi(molecule, options, output, "mol_to_inchi_key");
  if (!converted) return std::unexpected(std::move(converted.error()));
  auto step = inchi_key_step(converted->bytes, "mol_to_inchi_key");
  if (!step) return std::unexpected(std::move(step.error()));
  std::string diagnostic;
  if (step->key.empty()) {
    diagnostic = step->diagnostic;
    // An empty InChI means the conversion already gave no identifier, so its diagnostic goes first
    // and the key step's follows.
    if (converted->bytes.empty())
      diagnostic = library_diagnostic(output, converted->diagnostics) + "; " + diagnostic;
  }
  return finish_inchi_key_result(step->key, "to_inchi_key", std::move(diagnostic));
}

std::expected<std::string, InchiError> inchi_to_key(std::string_view inchi) {
  auto step = inchi_key_step(inchi, "inchi_to_inchi_key");
  if (!step) return std::unexpected(std::move(step.error()));
  return finish_inchi_key_result(step->key, "inchi_to_key", std::move(step->diagnostic));
}

}  // namespace tarvex::inchi
