// The canonical ranking keeps its working rows with the thread between
// calls. After one very large molecule, a small one must cost what it costs
// on a fresh thread: the rows are sized to the molecule at hand, so nothing
// of the large molecule's rows is copied, allocated or walked again (the
// symmetry search copies the rows once per trial). The global allocation
// functions of this test binary count the allocations of the calling thread
// while a write runs; the written text must not change either. Between
// drug-sized molecules the rows keep their room: a smaller molecule ranked
// between two writes of a larger one costs the second write nothing more.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "smiles/smiles_reader.hpp"
#include "smiles/write.hpp"

namespace {

thread_local bool watching = false;
thread_local std::size_t allocations = 0;
thread_local std::size_t allocated_bytes = 0;

void* allocate(std::size_t size) {
  if (watching) {
    ++allocations;
    allocated_bytes += size;
  }
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using tarvex::smiles::ParsedGraphCarrier;

ParsedGraphCarrier parsed(const std::string& smiles) {
  auto molecule = tarvex::smiles::parse_smiles(smiles, {}, true);
  EXPECT_TRUE(molecule.has_value()) << smiles;
  return std::move(*molecule);
}

struct Written {
  std::string text;
  std::size_t allocations = 0;
  std::size_t bytes = 0;
};

// The second canonical write of `molecule` on a new thread (the first fills
// the rows the thread keeps), after `before` when it is not empty.
Written write_on_new_thread(const ParsedGraphCarrier& molecule, const std::string& before) {
  Written out;
  std::thread thread([&] {
    if (!before.empty()) {
      const ParsedGraphCarrier large = parsed(before);
      EXPECT_TRUE(tarvex::smiles::write_smiles(large.topology, large.properties, nullptr, {}));
    }
    EXPECT_TRUE(tarvex::smiles::write_smiles(molecule.topology, molecule.properties, nullptr, {}));
    allocations = 0;
    allocated_bytes = 0;
    watching = true;
    auto text = tarvex::smiles::write_smiles(molecule.topology, molecule.properties, nullptr, {});
    watching = false;
    out.allocations = allocations;
    out.bytes = allocated_bytes;
    ASSERT_TRUE(text.has_value());
    out.text = text->text;
  });
  thread.join();
  return out;
}

TEST(CanonRowsAfterLargeMolecule, SmallRingSystemsCostWhatTheyCostOnAFreshThread) {
  // A chain of carbons and a chain of 2,500 cyclopropane rings: the first
  // grows the rows of a symmetric chain, the second those of many rings.
  std::string rings;
  for (int ring = 0; ring < 2500; ++ring) rings += "C1CC1";
  const std::vector<std::string> large = {std::string(10000, 'C'), rings};
  for (const char* smiles : {"c1ccc2ccccc2c1", "C1CCC2CCCCC2C1", "C1C2CC3CC1CC(C2)C3",
                             "C12C3C4C1C5C2C3C45", "c1ccc2cc3ccccc3cc2c1", "C1CCCCC1"}) {
    const ParsedGraphCarrier molecule = parsed(smiles);
    const Written fresh = write_on_new_thread(molecule, "");
    for (const std::string& before : large) {
      const Written after = write_on_new_thread(molecule, before);
      EXPECT_EQ(after.text, fresh.text) << smiles;
      EXPECT_LE(after.allocations, fresh.allocations) << smiles << " after " << before.size();
      EXPECT_LE(after.bytes, fresh.bytes) << smiles << " after " << before.size();
    }
  }
}

// Molecules of different sizes one after another on one thread: a write
// after a smaller molecule allocates no more than a write after the same
// molecule, the kept rows having the room the larger one gave them. The
// larger molecules (rings and a chain) have no atom of more than two
// neighbours, so that every bond holder list set aside for them fits again
// wherever it comes back.
TEST(CanonRowsAfterLargeMolecule, ASmallerMoleculeBetweenLeavesTheRowsTheirRoom) {
  const std::string ring30 = "C1" + std::string(29, 'C') + "1";
  const std::string ring60 = "C1" + std::string(59, 'C') + "1";
  const std::string chain40(40, 'C');
  for (const std::string& larger_text : {ring30, ring60, chain40}) {
    const ParsedGraphCarrier larger = parsed(larger_text);
    const Written again = write_on_new_thread(larger, "");
    for (const char* smiles : {"CCO", "C1CC1", "c1ccccc1O", "CC(=O)Nc1ccc(O)cc1"}) {
      const ParsedGraphCarrier smaller = parsed(smiles);
      Written after_smaller;
      std::thread thread([&] {
        EXPECT_TRUE(tarvex::smiles::write_smiles(larger.topology, larger.properties, nullptr, {}));
        EXPECT_TRUE(
            tarvex::smiles::write_smiles(smaller.topology, smaller.properties, nullptr, {}));
        allocations = 0;
        allocated_bytes = 0;
        watching = true;
        auto text = tarvex::smiles::write_smiles(larger.topology, larger.properties, nullptr, {});
        watching = false;
        after_smaller.allocations = allocations;
        ASSERT_TRUE(text.has_value());
        after_smaller.text = text->text;
      });
      thread.join();
      EXPECT_EQ(after_smaller.text, again.text) << smiles << " in " << larger_text;
      EXPECT_LE(after_smaller.allocations, again.allocations) << smiles << " in " << larger_text;
    }
  }
}

}  // namespace
