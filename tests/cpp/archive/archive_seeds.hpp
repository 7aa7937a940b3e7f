// Valid inputs of every archive generation, for the damaged-input tests:
// archive 2 of plain and enriched molecules, bare raw4 states, archive 1.3
// envelopes with their companions, and legacy payloads.
#pragma once

#include <cstdint>
#include <vector>

#include "archive/archive1_reader.hpp"
#include "archive/legacy_payload.hpp"
#include "archive/raw4.hpp"
#include "archive/wire_codec.hpp"
#include "archive_support.hpp"
#include "byte_builder.hpp"

namespace tarvex::archive::testing {

// Turns seven SMILES texts into valid archive byte strings, each text giving its own run of seeds.
// The molecule is archived both plain and enriched. Its decoded state then goes through the older
// encoders, each of which adds a seed only if it succeeds, so a text gives between two and five
// entries.
inline std::vector<std::vector<std::uint8_t>> generation_seeds() {
  std::vector<std::vector<std::uint8_t>> out;
  const char* smiles[] = {"C[C@H](N)C(=O)O", "c1ccc2ccccc2c1", "C/C=C/Cl", "[Na+].[Cl-]",
                          "C1CC2CCC1C2", "OC(=O)c1ccccc1O", "C[C@@]12CCC3C(CCc4cc(O)ccc34)C1CCC2=O"};
  for (const char* text : smiles) {
    const ops::Molecule m = from_smiles(text);
    out.push_back(archive_of(m));
    out.push_back(archive_of(enriched(m)));
    const DecodedMoleculeState state = decoded_from(m);
    if (auto body = encode_raw4_from_decoded(state)) {
      // Braces make this a single byte of value 4 ahead of the body; parentheses would make four
      // zeros.
      std::vector<std::uint8_t> raw4{4};
      raw4.insert(raw4.end(), body->begin(), body->end());
      out.push_back(raw4);
      if (auto derived = write_derived1(state)) {
        std::vector<std::uint8_t> envelope{0, 4};
        // The length counts the leading 4 as well, while section 4 below carries the body without
        // it.
        append_leb128(envelope, raw4.size());
        envelope.insert(envelope.end(), raw4.begin(), raw4.end());
        out.push_back(container("NVLARPKL", 1, 3,
                                {{1, 1, 1, 1, {6, 't', 'a', 'r', 'v', 'e', 'x', 1, 1}},
                                 {2, 1, 1, 1, envelope},
                                 {3, 1, 1, 0, *derived},
                                 {4, 3, 1, 0, *body}}));
      }
    }
    if (auto legacy = write_legacy_payload(state, 3, {})) out.push_back(*legacy);
  }
  return out;
}

}  // namespace tarvex::archive::testing
