// Kekule forms of the ring molecules the aromaticity tests share, in the
// row notation of test_molecules.hpp, with their ring information.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "core/rings/ring_finding.hpp"
#include "core/rings/ring_info.hpp"
#include "test_molecules.hpp"

namespace core_test {

struct KekuleMolecule {
  const char* atoms;
  const char* bonds;
};

namespace kekule {

inline constexpr KekuleMolecule benzene{"C C C C C C", "0=1 1-2 2=3 3-4 4=5 5-0"};
// Rings 0 1 2 3 8 9 and 3 4 5 6 7 8, sharing the bond 3-8.
inline constexpr KekuleMolecule naphthalene{"C C C C C C C C C C",
                                            "0=1 1-2 2=3 3-4 4=5 5-6 6=7 7-8 8-3 8=9 9-0"};
// Seven-ring 0..6 and five-ring 5 7 8 9 6, sharing the single bond 5-6.
inline constexpr KekuleMolecule azulene{"C C C C C C C C C C",
                                        "0-1 1=2 2-3 3=4 4-5 5-6 6=0 5=7 7-8 8=9 9-6"};
inline constexpr KekuleMolecule pyrrole{"NH C C C C", "0-1 1=2 2-3 3=4 4-0"};
inline constexpr KekuleMolecule furan{"O C C C C", "0-1 1=2 2-3 3=4 4-0"};
inline constexpr KekuleMolecule thiophene{"S C C C C", "0-1 1=2 2-3 3=4 4-0"};
inline constexpr KekuleMolecule selenophene{"Se C C C C", "0-1 1=2 2-3 3=4 4-0"};
inline constexpr KekuleMolecule pyridine{"N C C C C C", "0=1 1-2 2=3 3-4 4=5 5-0"};
inline constexpr KekuleMolecule pyridinium{"NH+ C C C C C", "0=1 1-2 2=3 3-4 4=5 5-0"};
inline constexpr KekuleMolecule pyridine_n_oxide{"N+ C C C C C O-", "0=1 1-2 2=3 3-4 4=5 5-0 0-6"};
inline constexpr KekuleMolecule imidazole{"C C N C NH", "0=1 1-2 2=3 3-4 4-0"};
inline constexpr KekuleMolecule purine{"C N C C NH C N C N",
                                       "0=1 1-2 2=3 3-4 4-5 5=6 6-7 7-3 7=8 8-0"};
inline constexpr KekuleMolecule indole{"C C C C NH C C C C",
                                       "0=1 1-2 2=3 3-4 4-5 5=6 6-7 7-3 7=8 8-0"};
inline constexpr KekuleMolecule tropylium{"C+ C C C C C C", "0-1 1=2 2-3 3=4 4-5 5=6 6-0"};
inline constexpr KekuleMolecule cyclopentadienyl_anion{"C- C C C C", "0-1 1=2 2-3 3=4 4-0"};
inline constexpr KekuleMolecule cyclopentadiene{"C C C C C", "0-1 1=2 2-3 3=4 4-0"};
inline constexpr KekuleMolecule cyclopropenyl_cation{"C+ C C", "0-1 1=2 2-0"};
inline constexpr KekuleMolecule cyclobutadiene{"C C C C", "0=1 1-2 2=3 3-0"};
inline constexpr KekuleMolecule cyclooctatetraene{"C C C C C C C C",
                                                  "0=1 1-2 2=3 3-4 4=5 5-6 6=7 7-0"};
inline constexpr KekuleMolecule cyclohexadiene{"C C C C C C", "0=1 1-2 2=3 3-4 4-5 5-0"};
// Porphine: pyrrole NH at 8 and 20, imine N at 14 and 23, meso carbons 3 9 15 21.
inline constexpr KekuleMolecule porphine{
    "C C C C C C C C NH C C C C C N C C C C C NH C C N",
    "0=1 1-2 2=3 3-4 4=5 5-6 6=7 7-8 8-4 7-9 9=10 10-11 11=12 12-13 13=14 14-10 13-15 15=16 "
    "16-17 17=18 18-19 19-20 20-16 19=21 21-22 22-0 22=23 23-2"};
// Oxonin: a nine-ring with a ring oxygen and four C=C (ten electrons counted naively).
inline constexpr KekuleMolecule oxonin{"O C C C C C C C C", "0-1 1=2 2-3 3=4 4-5 5=6 6-7 7=8 8-0"};
// p-Xylylene: a six-ring whose carbons 0 and 3 carry exocyclic C=C.
inline constexpr KekuleMolecule p_xylylene{"C C C C C C C C", "0-1 1=2 2-3 3-4 4=5 5-0 0=6 3=7"};
// Benzyne: a triple bond inside the six-ring.
inline constexpr KekuleMolecule benzyne{"C C C C C C", "0#1 1-2 2=3 3-4 4=5 5-0"};
// Tropone: the ring carbon 0 carries C=O.
inline constexpr KekuleMolecule tropone{"C C C C C C C O", "0-1 1=2 2-3 3=4 4-5 5=6 6-0 0=7"};

}  // namespace kekule

inline tarvex::model::TopologyBlock build(const KekuleMolecule& m) {
  return molecule(m.atoms, m.bonds);
}

// The symmetrized SSSR of the molecule.
inline tarvex::core::RingInfo rings_of(const tarvex::model::TopologyBlock& topology) {
  auto info = tarvex::core::new_symm_sssr_ring_info(tarvex::core::ring_graph_view(topology), false);
  if (!info) throw std::invalid_argument("ring finding failed: " + info.error().message());
  return std::move(*info);
}

// Indices of the atoms flagged aromatic.
inline std::vector<std::uint64_t> aromatic_atoms(const tarvex::model::TopologyBlock& topology) {
  std::vector<std::uint64_t> out;
  for (const auto& atom : topology.atoms) {
    if (atom.body.is_aromatic) out.push_back(atom.id.value);
  }
  return out;
}

}  // namespace core_test
