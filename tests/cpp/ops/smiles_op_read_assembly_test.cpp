// Molecules made by the readers hold their topology, coordinates, properties
// and ring info in one allocation. Over the drug set they must be the very
// molecules the four-allocation assembly makes from the same parts, and each
// block must outlive the molecule and the other blocks.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "../smiles/read_data_file.hpp"
#include "core/elements/valence.hpp"
#include "core/rings/ring_info.hpp"
#include "ops/block_equality.hpp"
#include "ops/read_assembly.hpp"
#include "ops/smiles_op.hpp"
#include "ops/valence_cache.hpp"

namespace tarvex::ops::read_assembly {
namespace {

#ifdef __SANITIZE_ADDRESS__
constexpr std::size_t kStride = 40;
#else
constexpr std::size_t kStride = 4;
#endif

void expect_same_rings(const core::RingInfo& a, const core::RingInfo& b) {
  EXPECT_EQ(a.initialized, b.initialized);
  EXPECT_EQ(a.find_type, b.find_type);
  EXPECT_EQ(a.atom_members, b.atom_members);
  EXPECT_EQ(a.bond_members, b.bond_members);
  EXPECT_EQ(a.atom_rings, b.atom_rings);
  EXPECT_EQ(a.bond_rings, b.bond_rings);
  EXPECT_EQ(a.atom_ring_families, b.atom_ring_families);
  EXPECT_EQ(a.bond_ring_families, b.bond_ring_families);
  EXPECT_EQ(a.relevant_cycle_count, b.relevant_cycle_count);
  EXPECT_EQ(a.decomposition, b.decomposition);
  EXPECT_EQ(a.fused_rings, b.fused_rings);
  EXPECT_EQ(a.num_fused_bonds, b.num_fused_bonds);
}

void expect_same_molecule(const Molecule& one, const Molecule& apart) {
  EXPECT_TRUE(topology_block_eq(one.topology(), apart.topology()));
  EXPECT_TRUE(coordinate_block_eq(one.coordinates(), apart.coordinates()));
  EXPECT_TRUE(molecule_properties_eq(one.properties(), apart.properties()));
  EXPECT_EQ(one.blocks()->fully_sanitized, apart.blocks()->fully_sanitized);
  const DerivedCache& a = one.derived();
  const DerivedCache& b = apart.derived();
  EXPECT_EQ(a.validity, b.validity);
  EXPECT_EQ(a.valence_cache, b.valence_cache);
  EXPECT_EQ(a.ring_families, b.ring_families);
  ASSERT_EQ(a.ring_info == nullptr, b.ring_info == nullptr);
  if (a.ring_info) expect_same_rings(*a.ring_info, *b.ring_info);
}

enum class Rings { None, NotSearched, Found };

struct Case {
  bool valences;
  Rings rings;
  bool fully_sanitized;
};

// Every way a reader hands over its facts: with or without valences, no
// rings, rings never searched (dropped) or found, and either sanitisation
// claim (kept only with both facts).
constexpr Case kCases[] = {
    {false, Rings::None, false},       {true, Rings::None, true},
    {false, Rings::Found, true},       {true, Rings::NotSearched, true},
    {true, Rings::Found, false},       {true, Rings::Found, true},
};

TEST(SmilesOpReadAssemblyTest, DrugSetMoleculesEqualSeparatelyAssembledOnesAndOutliveThem) {
  const auto path = smiles::testing::data_file("drugbank_7236.smi");
  const auto lines = smiles::testing::read_lines(path);
  std::size_t read = 0;
  for (std::size_t i = 0; i < lines.size(); i += kStride) {
    const auto source = molecule_from_smiles(lines[i], smiles::SmilesParseParams{});
    if (!source || !source->derived().ring_info || !source->derived().valence_cache) continue;
    ++read;
    for (const Case& c : kCases) {
      SCOPED_TRACE(lines[i]);
      auto rings = [&]() -> std::optional<core::RingInfo> {
        if (c.rings == Rings::None) return std::nullopt;
        if (c.rings == Rings::NotSearched) return core::RingInfo{};
        return *source->derived().ring_info;
      };
      std::optional<ValenceCache> valences;
      if (c.valences) valences = source->derived().valence_cache;
      // The reader's signed rows, which the assembly converts into the cache.
      std::optional<core::ValenceRows> rows;
      if (valences) rows = valence_rows_from_cache(*valences);
      // The assembly takes its blocks and ring info over: it gets copies.
      std::optional<core::RingInfo> held_rings = rings();
      auto one = std::make_optional(Molecule(assemble_read_blocks(
          model::TopologyBlock(source->topology()), model::CoordinateBlock(source->coordinates()),
          model::MoleculeProperties(source->properties()), rows ? &*rows : nullptr,
          held_rings ? &*held_rings : nullptr, c.fully_sanitized)));
      const Molecule apart = assemble_molecule_with_rings(
          source->topology(), source->coordinates(), source->properties(), valences, rings(),
          c.fully_sanitized);
      expect_same_molecule(*one, apart);

      // Dropping the molecule and every other block leaves the held ones whole.
      const std::shared_ptr<const model::TopologyBlock> topology = one->blocks()->topology;
      const std::shared_ptr<const core::RingInfo> ring_info = one->derived().ring_info;
      one.reset();
      EXPECT_TRUE(topology_block_eq(*topology, apart.topology()));
      if (ring_info) expect_same_rings(*ring_info, *apart.derived().ring_info);
    }
  }
  EXPECT_GT(read, lines.size() / kStride / 2);
}

}  // namespace
}  // namespace tarvex::ops::read_assembly
