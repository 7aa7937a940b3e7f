// Damaged InChI text (bytes replaced, removed, repeated) reaches the adapter
// and the library; every outcome is a molecule or a typed error.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "inchi/from_inchi.hpp"
#include "inchi/inchi_key.hpp"
#include "inchi/to_inchi.hpp"

namespace tarvex::inchi {
namespace {

// Applies one to four random edits to a valid InChI and passes the result to the reader, under two
// sets of options, and to the key function. Text that reads is also written again, and failures of
// reading or writing must carry a non-empty message.
TEST(Fuzz, DamagedInchiTextNeverCrashes) {
  const std::string seeds[] = {
      "InChI=1S/C3H7NO2/c1-2(4)3(5)6/h2H,4H2,1H3,(H,5,6)/t2-/m0/s1",
      "InChI=1S/C4H8/c1-3-4-2/h3-4H,1-2H3/b4-3+",
      "InChI=1S/CH4O/c1-2/h2H,1H3/i1D3,2D",
      "InChI=1S/ClHO4/c2-1(3,4)5/h(H,2,3,4,5)/p-1",
      "InChI=1S/C6H6N4O4/c7-6(11)9-8-3-4-1-2-5(14-4)10(12)13/h1-3H,(H3,7,9,11)/b8-3+",
      "InChI=1S/C5H5NO/c7-5-3-1-2-4-6-5/h1-4H,(H,6,7)",
      "InChI=1/C3H7NO2/c1-2(4)3(5)6/h2H,4H2,1H3,(H,5,6)/t2-/m0/s1/f/h5H",
  };
  const std::string alphabet = "0123456789CNOHSPFIBrcl()-,;/+=.tmsbiqphDT?*";
  // The fixed seed makes the sequence of edits the same in every run, so a failing round can be
  // repeated.
  std::mt19937 random(20240);
  std::size_t read = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string text = seeds[static_cast<std::size_t>(round) % std::size(seeds)];
    const int edits = 1 + static_cast<int>(random() % 4);
    // An erase can remove the last byte, and the modulo by text.size() below would then divide by
    // zero.
    for (int e = 0; e < edits && !text.empty(); ++e) {
      const std::size_t at = random() % text.size();
      switch (random() % 4) {
        case 0:
          text[at] = alphabet[random() % alphabet.size()];
          break;
        case 1:
          text.erase(at, 1 + random() % 3);
          break;
        case 2:
          text.insert(at, 1, alphabet[random() % alphabet.size()]);
          break;
        default:
          // substr makes a copy of up to eight bytes before the insert shifts the text.
          text.insert(at, text.substr(at, 1 + random() % 8));
      }
    }
    auto molecule = molecule_from_inchi(text, {});
    if (molecule) {
      ++read;
      auto again = molecule_to_inchi(*molecule, "");
      if (!again) {
        EXPECT_FALSE(again.error().message().empty());
      }
    } else {
      EXPECT_FALSE(molecule.error().message().empty()) << text;
    }
    auto raw = molecule_from_inchi(text, {false, false});
    if (!raw) {
      EXPECT_FALSE(raw.error().message().empty());
    }
    auto key = inchi_to_key(text);
    if (key) {
      // An InChIKey has a fixed length, blocks of 14, 10 and 1 letters with two hyphens, whatever
      // the length of the text.
      EXPECT_EQ(key->size(), 27u);
    }
  }
  std::printf("%zu of 3000 damaged texts read\n", read);
  // If every damaged text were rejected, the write branch above would go untested.
  EXPECT_GT(read, 0u);
}

}  // namespace
}  // namespace tarvex::inchi
