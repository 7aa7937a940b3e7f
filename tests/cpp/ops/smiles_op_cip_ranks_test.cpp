// The legacy CIP rank refinement against a plain transcription of its
// definition (one growing list per atom, re-sorted every pass), on every
// molecule of the drug set (in its own and two shuffled atom orders) and on
// symmetric and long molecules, seeded and unseeded; and re-ranking from
// settled ranks against a full refinement.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <string>
#include <string_view>
#include <vector>

#include "../smiles/read_data_file.hpp"
#include "core/stereo/cip_ranks.hpp"
#include "ops/smiles_op.hpp"
#include "smiles/random_smiles.hpp"

namespace tarvex::ops {
namespace {

std::int32_t low_byte(std::int32_t value) {
  return static_cast<std::int8_t>(static_cast<std::uint8_t>(value & 0xff));
}

std::int32_t weight(const model::TopologyBlock& topology, const model::Bond& bond,
                    std::uint64_t neighbor) {
  switch (bond.order) {
    case model::BondOrder::Single: return 2;
    case model::BondOrder::Double: {
      const auto degree = model::adjacency_neighbors(topology.adjacency, neighbor).size();
      return topology.atoms[neighbor].atomic_number == 15 && (degree == 3 || degree == 4) ? 1 : 4;
    }
    case model::BondOrder::Triple: return 6;
    case model::BondOrder::Aromatic: return 3;
    default: return 0;
  }
}

// Ranks by the definition: entries are lists of ints compared
// lexicographically; each pass appends, per atom, the neighbour ranks (plus
// one) highest first, each repeated by bond weight, then a zero per hydrogen,
// re-ranks by a stable sort, and restarts the lists from the head and the new
// rank while classes keep splitting.
std::vector<std::uint32_t> reference_ranks(const model::TopologyBlock& topology,
                                           const std::vector<std::int32_t>& implicit,
                                           const std::vector<std::uint64_t>& invariants,
                                           bool seeded) {
  const std::size_t n = topology.atoms.size();
  std::vector<std::vector<std::int32_t>> entries(n);
  for (std::size_t i = 0; i < n; ++i) entries[i] = {static_cast<std::int32_t>(invariants[i])};
  std::vector<std::uint32_t> ranks(n, 0);
  const auto rank_all = [&] {
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return entries[a] < entries[b]; });
    std::uint32_t rank = 0;
    for (std::size_t p = 0; p < n; ++p) {
      if (p > 0 && entries[order[p]] != entries[order[p - 1]]) ++rank;
      ranks[order[p]] = rank;
    }
    return n == 0 ? 0u : rank + 1;
  };
  std::uint32_t classes = rank_all();
  std::vector<std::vector<std::int32_t>> heads(n);
  for (std::size_t i = 0; i < n; ++i) {
    heads[i] = seeded ? entries[i]
                      : std::vector<std::int32_t>{topology.atoms[i].atomic_number,
                                                  static_cast<std::int32_t>(ranks[i])};
  }
  std::vector<std::vector<std::pair<std::int32_t, std::uint64_t>>> slots(n);
  for (std::size_t i = 0; i < n; ++i) {
    for (const auto& entry : model::adjacency_neighbors(topology.adjacency, i)) {
      slots[i].push_back(
          {weight(topology, topology.bonds[entry.bond.index()], entry.neighbor.value),
           entry.neighbor.value});
    }
  }
  for (std::size_t pass = 0; pass < n / 2 + 1 && classes < n; ++pass) {
    for (std::size_t i = 0; i < n; ++i) {
      entries[i] = heads[i];
      if (pass > 0) entries[i].push_back(static_cast<std::int32_t>(ranks[i]));
      std::stable_sort(slots[i].begin(), slots[i].end(), [&](const auto& a, const auto& b) {
        return ranks[a.second] > ranks[b.second];
      });
      for (const auto& [w, neighbor] : slots[i]) {
        entries[i].insert(entries[i].end(), w, static_cast<std::int32_t>(ranks[neighbor]) + 1);
      }
      const auto& atom = topology.atoms[i];
      std::int32_t h = atom.body.explicit_hydrogens;
      if (!atom.body.no_implicit) h += low_byte(implicit[i]);
      entries[i].insert(entries[i].end(), static_cast<std::size_t>(std::max(h, 0)), 0);
    }
    const std::uint32_t next = rank_all();
    if (next <= classes) break;
    classes = next;
  }
  return ranks;
}

bool plain_bonds(const model::TopologyBlock& topology) {
  return std::ranges::all_of(topology.bonds, [](const model::Bond& bond) {
    using model::BondOrder;
    return bond.order == BondOrder::Single || bond.order == BondOrder::Double ||
           bond.order == BondOrder::Triple || bond.order == BondOrder::Aromatic;
  });
}

// The topology with zero-order bonds added from every third atom of the
// first half to the atom half the molecule further on (where no bond joins
// them yet, and neither is a phosphorus, whose neighbour count weighs its
// double bonds): bonds that weigh nothing and must change no rank.
model::TopologyBlock with_zero_bonds(const model::TopologyBlock& topology) {
  std::vector<model::Atom> atoms(topology.atoms.begin(), topology.atoms.end());
  std::vector<model::Bond> bonds(topology.bonds.begin(), topology.bonds.end());
  const std::size_t n = atoms.size();
  for (std::size_t i = 0; i < n; i += 3) {
    // Each pair once: from its lower atom.
    const std::size_t j = i + n / 2;
    if (j == i || j >= n) continue;
    // A phosphorus's neighbour count sets the weight of its double bonds.
    if (atoms[i].atomic_number == 15 || atoms[j].atomic_number == 15) continue;
    const auto row = model::adjacency_neighbors(topology.adjacency, i);
    if (std::ranges::any_of(row, [&](const auto& entry) { return entry.neighbor.value == j; })) {
      continue;
    }
    model::Bond bond;
    bond.id = model::BondId(bonds.size());
    bond.begin = model::AtomId(i);
    bond.end = model::AtomId(j);
    bond.order = model::BondOrder::Zero;
    bonds.push_back(bond);
  }
  auto block = model::topology_from_rows(std::move(atoms), std::move(bonds), {}, {});
  EXPECT_TRUE(block.has_value()) << (block ? "" : block.error().message());
  return block ? std::move(*block) : model::TopologyBlock{};
}

// Compares the refinement, with packed entries where they fit, with lists
// and on class cells, against the definition under five seedings: by
// element, by degree (seeded), by element and isotope, by pairs of atoms
// (seeded) and all equal; with zero-order bonds added, against the same ranks; and the
// ranks computed from the molecule's own invariants.
void expect_definition_ranks(const Molecule& molecule, std::string_view label) {
  const model::TopologyBlock& topology = molecule.topology();
  const model::TopologyBlock zero_bonded = with_zero_bonds(topology);
  std::vector<std::int32_t> implicit;
  for (std::uint32_t h : molecule.derived().valence_cache->implicit_hydrogens) {
    implicit.push_back(static_cast<std::int32_t>(h));
  }
  std::vector<std::uint64_t> by_element;
  std::vector<std::uint64_t> by_degree;
  std::vector<std::uint64_t> by_isotope;
  // Pairs of atoms in input order: as many distinct invariants as half the
  // atoms, each tied with one other atom, beyond the few a molecule's
  // elements give.
  std::vector<std::uint64_t> by_pair;
  for (const model::Atom& atom : topology.atoms) {
    by_pair.push_back(atom.id.value / 2);
    by_element.push_back(atom.atomic_number);
    by_degree.push_back(model::adjacency_neighbors(topology.adjacency, atom.id).size());
    by_isotope.push_back((std::uint64_t{atom.atomic_number} << 10) |
                         (atom.body.isotope ? *atom.body.isotope % 1024 : 0));
  }
  // All-equal invariants leave elements mixed in one class, where the
  // atomic number heading each entry tells them apart.
  const std::vector<std::uint64_t> all_equal(topology.atoms.size(), 0);
  for (const auto& [invariants, seeded] :
       {std::pair{by_element, false}, std::pair{by_degree, true}, std::pair{by_isotope, false},
        std::pair{by_pair, true}, std::pair{all_equal, false}}) {
    const auto expected = reference_ranks(topology, implicit, invariants, seeded);
    for (const auto form : {core::CipEntryForm::PackedWhereFits, core::CipEntryForm::Lists,
                            core::CipEntryForm::ClassLists}) {
      const char* const form_label = form == core::CipEntryForm::Lists        ? " (lists)"
                                     : form == core::CipEntryForm::ClassLists ? " (class lists)"
                                                                              : "";
      auto ranks = core::refine_cip_ranks(topology, implicit, invariants, seeded, nullptr, form);
      ASSERT_TRUE(ranks.has_value()) << label;
      ASSERT_EQ(*ranks, expected) << label << form_label;
      auto zero = core::refine_cip_ranks(zero_bonded, implicit, invariants, seeded, nullptr, form);
      ASSERT_TRUE(zero.has_value()) << label;
      ASSERT_EQ(*zero, expected) << label << form_label << " (zero-order bonds)";
    }
  }
  // The ranking perception stores, from invariants it builds itself (the
  // element, the mass field at its no-isotope value), on molecules without
  // isotopes or atom maps.
  const bool plain_atoms = std::ranges::all_of(topology.atoms, [](const model::Atom& atom) {
    return !atom.body.isotope && !atom.body.atom_map;
  });
  if (plain_atoms) {
    std::vector<std::uint64_t> element_invariants;
    for (const model::Atom& atom : topology.atoms) {
      element_invariants.push_back(std::uint64_t{atom.atomic_number} << 20 | 512U << 10);
    }
    core::ValenceRows valences;
    for (std::uint32_t v : molecule.derived().valence_cache->explicit_valence) {
      valences.explicit_valence.push_back(static_cast<std::int32_t>(v));
    }
    valences.implicit_hydrogens = implicit;
    auto computed = core::compute_cip_ranks(topology, valences, nullptr);
    ASSERT_TRUE(computed.has_value()) << label;
    ASSERT_EQ(*computed, reference_ranks(topology, implicit, element_invariants, false))
        << label << " (computed)";
  }
}

// Re-ranking from settled ranks looks only next to the classes the new
// invariants cut; it must give what refining the same invariants in full
// gives, whether the invariants cut no class, one atom out of the largest
// class, or many classes at once.
void expect_settled_refinement(const Molecule& molecule, std::string_view label) {
  const model::TopologyBlock& topology = molecule.topology();
  std::vector<std::int32_t> implicit;
  for (std::uint32_t h : molecule.derived().valence_cache->implicit_hydrogens) {
    implicit.push_back(static_cast<std::int32_t>(h));
  }
  const std::size_t n = topology.atoms.size();
  std::vector<std::uint64_t> by_element;
  for (const model::Atom& atom : topology.atoms) by_element.push_back(atom.atomic_number);
  bool settled = false;
  auto base = core::refine_settled_cip_ranks(topology, implicit, by_element, nullptr, {}, settled);
  ASSERT_TRUE(base.has_value()) << label;
  ASSERT_TRUE(settled) << label;
  std::vector<std::size_t> class_size(n, 0);
  for (const std::uint32_t rank : *base) ++class_size[rank];
  const auto largest =
      static_cast<std::uint32_t>(std::ranges::max_element(class_size) - class_size.begin());
  const std::vector<std::function<std::uint64_t(std::size_t)>> cuts = {
      [](std::size_t) { return 0; },
      [&](std::size_t i) {
        return (*base)[i] == largest && std::ranges::find(*base, largest) - base->begin() ==
                                            static_cast<std::ptrdiff_t>(i)
                   ? 1
                   : 0;
      },
      [](std::size_t i) { return i % 3 == 0 ? 2 : i % 3; },
  };
  for (std::size_t c = 0; c < cuts.size(); ++c) {
    std::vector<std::uint64_t> invariants;
    for (std::size_t i = 0; i < n; ++i) invariants.push_back((*base)[i] * 10 + cuts[c](i));
    const auto full = core::refine_cip_ranks(topology, implicit, invariants, true, nullptr);
    ASSERT_TRUE(full.has_value()) << label;
    for (const auto form : {core::CipEntryForm::PackedWhereFits, core::CipEntryForm::Lists,
                            core::CipEntryForm::ClassLists}) {
      bool again = false;
      auto from_settled = core::refine_settled_cip_ranks(topology, implicit, invariants, nullptr,
                                                         *base, again, form);
      ASSERT_TRUE(from_settled.has_value()) << label;
      ASSERT_EQ(*from_settled, *full) << label << " cut " << c;
      EXPECT_TRUE(again) << label;
    }
  }
}

TEST(SmilesOpCipRanksTest, RefinementMatchesTheDefinitionOnTheDrugSet) {
  const auto path = smiles::testing::data_file("drugbank_7236.smi");
  std::size_t compared = 0;
  std::size_t reordered = 0;
  for (const std::string& line : smiles::testing::read_lines(path)) {
    auto molecule = molecule_from_smiles(line, {});
    if (!molecule || !molecule->derived().valence_cache) continue;
    if (!plain_bonds(molecule->topology())) continue;
    expect_definition_ranks(*molecule, line);
    if (HasFatalFailure()) return;
    expect_settled_refinement(*molecule, line);
    if (HasFatalFailure()) return;
    ++compared;
    // The same molecule in two other atom orders.
    auto texts = smiles::write_random_smiles(molecule->topology(), molecule->properties(),
                                             nullptr, 2, static_cast<std::int32_t>(compared), {});
    ASSERT_TRUE(texts.has_value()) << line;
    for (const std::string& text : *texts) {
      auto shuffled = molecule_from_smiles(text, {});
      if (!shuffled || !shuffled->derived().valence_cache) continue;
      expect_definition_ranks(*shuffled, text);
      if (HasFatalFailure()) return;
      expect_settled_refinement(*shuffled, text);
      if (HasFatalFailure()) return;
      ++reordered;
    }
  }
  EXPECT_GT(compared, 6000u);
  EXPECT_GT(reordered, 12000u);
}

// Molecules where classes stay large or split slowly: high symmetry, long
// chains and big rings (many passes), isotopes, disconnected copies, atoms
// of six, seven and eight neighbours (where packed entries stop), and
// chains of 255 and 256 atoms (where one number per entry stops).
TEST(SmilesOpCipRanksTest, RefinementMatchesTheDefinitionOnSymmetricAndLongMolecules) {
  const std::string chain500(500, 'C');
  const std::vector<std::string> cases = {
      "C",
      "[H][H]",
      "c1ccccc1",
      "C12C3C4C1C5C2C3C45",
      "C1C2CC3CC1CC(C2)C3",
      "C12(CCCC1)CCCC2",
      "C(CC(C)(C)C)(CC(C)(C)C)(CC(C)(C)C)CC(C)(C)C",
      "c1cc2ccc3cccc4ccc(c1)c2c34",
      "CCO.CCO.OCC",
      "[13CH3]C([2H])([2H])C([2H])([2H])[13CH3]",
      "[13CH3]CC(C)(C)CC[14CH3]",
      "OC(=O)C(C)(C)C(=O)O",
      "C=CC=CC=CC=CC=C",
      "C#CC#CC#CC",
      "CC(C)(C)[Si](C)(C)C[Si](C)(C)C(C)(C)C",
      "F[S](F)(F)(F)(F)F",
      "FS(Cl)(Br)(I)(O)CC.FS(Cl)(Br)(I)(O)CO",
      "CC[Fe](CC)(CC)(CC)(CC)(CO)CC",
      "C[U](C)(C)(C)(C)(CC)(CC)CC",
      std::string(255, 'C'),
      "CC(C)(C)" + std::string(251, 'C'),
      std::string(256, 'C'),
      chain500,
      "O" + chain500,
      "F" + chain500 + "Cl",
      "c1ccccc1" + std::string(300, 'C'),
      "C1" + std::string(198, 'C') + "C1",
      "C1" + std::string(99, 'C') + "C(C)" + std::string(99, 'C') + "C1",
  };
  for (const std::string& text : cases) {
    auto molecule = molecule_from_smiles(text, {});
    ASSERT_TRUE(molecule.has_value()) << text;
    ASSERT_TRUE(molecule->derived().valence_cache.has_value()) << text;
    ASSERT_TRUE(plain_bonds(molecule->topology())) << text;
    expect_definition_ranks(*molecule, text);
    if (HasFatalFailure()) return;
    expect_settled_refinement(*molecule, text);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace tarvex::ops
