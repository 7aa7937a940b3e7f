// Pairs of drug analogues (similar atom environments) from the drug
// set: the result's SMARTS matches every input, and a stricter comparison
// never gives a larger result than a looser one.
#include <algorithm>
#include <fstream>
#include <set>
#include <tuple>

#include "mcs_support.hpp"

namespace tarvex::mcs {
namespace {

using testing::smarts_matches;

// The radius-one environments of a molecule's atoms, as a set of keys.
std::set<std::string> environment_keys(const ops::Molecule& molecule) {
  const model::TopologyBlock& topology = molecule.topology();
  std::set<std::string> keys;
  for (std::size_t a = 0; a < topology.atoms.size(); ++a) {
    std::vector<std::pair<int, int>> around;
    for (const model::Bond& bond : topology.bonds) {
      if (bond.begin.index() == a) around.emplace_back(topology.atoms[bond.end.index()].atomic_number, static_cast<int>(bond.order));
      if (bond.end.index() == a) around.emplace_back(topology.atoms[bond.begin.index()].atomic_number, static_cast<int>(bond.order));
    }
    // Sorting makes the key independent of the order in which bonds are listed: a carbon between a
    // carbon and an oxygen gets one key whichever bond comes first.
    std::sort(around.begin(), around.end());
    std::string key = std::to_string(topology.atoms[a].atomic_number) + ":";
    for (const auto& [element, order] : around) key += std::to_string(element) + "/" + std::to_string(order) + ",";
    keys.insert(key);
  }
  return keys;
}

// Shared keys over the union of both sets: 5 and 4 keys with 3 in common give 3 / (5 + 4 - 3) =
// 0.5. At least one set must be non-empty, or the division is 0 / 0; the pool below holds
// molecules of ten atoms or more.
double key_similarity(const std::set<std::string>& a, const std::set<std::string>& b) {
  std::size_t common = 0;
  for (const std::string& key : a) common += b.count(key);
  return static_cast<double>(common) / static_cast<double>(a.size() + b.size() - common);
}

// Built once, on the first call. Pairs are taken in scan order until there are 40, so an early
// molecule can occur in several of them.
const std::vector<std::pair<ops::Molecule, ops::Molecule>>& analogue_pairs() {
  static const std::vector<std::pair<ops::Molecule, ops::Molecule>> pairs = [] {
    std::vector<ops::Molecule> pool;
    std::ifstream in(tarvex::testing::data_file("drugbank_7236.smi"));
    std::string line;
    while (std::getline(in, line) && pool.size() < 500) {
      // The SMILES ends at the first blank or tab; with neither, find_first_of gives npos and
      // substr keeps the whole line.
      auto parsed = ops::molecule_from_smiles(line.substr(0, line.find_first_of(" \t")), {});
      if (!parsed) continue;
      const std::size_t atoms = parsed->topology().atoms.size();
      if (atoms < 10 || atoms > 35) continue;
      pool.push_back(std::move(*parsed));
    }
    std::vector<std::set<std::string>> keys;
    for (const ops::Molecule& molecule : pool) keys.push_back(environment_keys(molecule));
    std::vector<std::pair<ops::Molecule, ops::Molecule>> out;
    for (std::size_t i = 0; i < pool.size() && out.size() < 40; ++i) {
      for (std::size_t j = i + 1; j < pool.size() && out.size() < 40; ++j) {
        const double similarity = key_similarity(keys[i], keys[j]);
        // A similarity of exactly 1.0 means equal key sets, as for a molecule listed twice, and
        // such pairs are left out.
        if (similarity >= 0.6 && similarity < 1.0) out.emplace_back(pool[i], pool[j]);
      }
    }
    return out;
  }();
  return pairs;
}

// Returns bonds, atoms and whether the search completed. A failed search gives false for the last,
// which keeps its zeros out of the size comparisons.
std::tuple<std::uint64_t, std::uint64_t, bool> analogue_mcs(const ops::Molecule& a,
                                                            const ops::Molecule& b,
                                                            const McsParameters& params) {
  auto found = testing::mcs_of({a, b}, params);
  EXPECT_TRUE(found.has_value()) << found.error().message();
  if (!found) return {0, 0, false};
  if (found->query) {
    EXPECT_TRUE(smarts_matches(found->smarts, a)) << found->smarts;
    EXPECT_TRUE(smarts_matches(found->smarts, b)) << found->smarts;
  }
  return {found->bond_count, found->atom_count, found->completed};
}

TEST(McsAnalogues, ResultsMatchEveryInputAndStricterIsNeverLarger) {
  const auto& pairs = analogue_pairs();
  ASSERT_GE(pairs.size(), 20U);
  // Each other setting starts as a copy of this one and changes a single rule, so a difference in
  // size comes from that rule.
  McsParameters loose;
  loose.timeout = 10;
  McsParameters exact = loose;
  exact.bond_comparator = McsBondComparator::OrderExact;
  McsParameters rings = loose;
  rings.bond_compare_parameters.ring_matches_ring_only = true;
  McsParameters complete = loose;
  complete.bond_compare_parameters.complete_rings_only = true;
  McsParameters any_atom = loose;
  any_atom.atom_comparator = McsAtomComparator::Any;
  for (const auto& [a, b] : pairs) {
    const auto base = analogue_mcs(a, b, loose);
    const auto wider = analogue_mcs(a, b, any_atom);
    const std::tuple<std::uint64_t, std::uint64_t, bool> stricter[] = {
        analogue_mcs(a, b, exact), analogue_mcs(a, b, rings), analogue_mcs(a, b, complete)};
    // A search that did not complete may have missed the largest result, so sizes are compared
    // only between completed searches. The SMARTS checks have run by now in either case.
    if (!std::get<2>(base)) continue;
    for (const auto& strict : stricter) {
      if (std::get<2>(strict)) {
        // Only bonds are compared, as atoms need not follow the same order: a connected match of
        // ten bonds that closes two rings has 9 atoms, while a nine-bond chain has 10.
        EXPECT_LE(std::get<0>(strict), std::get<0>(base));
      }
    }
    if (std::get<2>(wider)) {
      EXPECT_GE(std::get<0>(wider), std::get<0>(base));
    }
  }
}

}  // namespace
}  // namespace tarvex::mcs
