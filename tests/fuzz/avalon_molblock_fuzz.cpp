// MOL text as the Avalon fingerprint's own reader takes it, then the whole
// fingerprint on the record read: hydrogens, rings, aromaticity and every
// feature family. The first byte picks a query fingerprint (odd) or a
// molecule's, and with its second bit a narrow fingerprint of 64 bits
// instead of 512.
#include "fingerprints/avalon/avalon.hpp"
#include "fuzz_support.hpp"

namespace tarvex::fuzz::avalon_molblock_target {

using namespace tarvex;
namespace avalon = fingerprints::avalon;

TARVEX_FUZZ_TARGET(avalon_molblock) {
  if (size == 0) return 0;
  const std::string_view text = fuzz::input_text(data + 1, size - 1);
  avalon::AvalonFingerprintParams params;
  params.is_query = (data[0] & 1) != 0;
  params.n_bits = (data[0] & 2) != 0 ? 64 : 512;
  auto fingerprint = avalon::avalon_fingerprint_of_mol_block(text, params);
  if (!fingerprint) {
    fuzz::check_refusal(fingerprint.error());
    return 0;
  }
  fuzz::require(fingerprint->n_bits == params.n_bits && fingerprint->words.size() * 64 >= params.n_bits,
                "the fingerprint has the bits asked for");
  return 0;
}

}  // namespace tarvex::fuzz::avalon_molblock_target
