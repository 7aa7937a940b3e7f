/*
 * Chooses the torsion terms and planar-centre records of one molecule and writes them into the
 * caller's details. Three stages run in a fixed order over one flag per bond: forced amide and
 * ester paths, then table rows matched as substructures, then sp2 centres and small flat rings. An
 * earlier stage can close a bond to the later ones through these flags, so swapping stages changes
 * which term a bond receives. The matching target is prepared once from the topology, rings and
 * valence rows, and then serves each table row. Helpers above the main function look up bonds,
 * mark bridged ring systems and format the trace lines.
 */
#include "conformers/torsions/torsion_selection.hpp"

#include <chrono>
#include <cmath>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "conformers/torsions/torsion_tables.hpp"
#include "search/match_target.hpp"
#include "search/substruct_search.hpp"
#include "smarts/stderr_lines.hpp"

namespace tarvex::conformers {

namespace {

using errors::TorsionPreferenceError;
using model::Hybridization;

// The bond joining a and b, either direction.
std::optional<std::uint64_t> bond_between(const model::TopologyBlock& topology, std::uint64_t a,
                                          std::uint64_t b) {
  // Walks only the neighbour list of a, so the cost is the degree of a rather than the bond count.
  // An empty result means the two atoms are not bonded, which callers must test before using the
  // value as an index.
  for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(topology.adjacency, a)) {
    if (entry.neighbor.value == b) return entry.bond.value;
  }
  return std::nullopt;
}

// Bonds of small bridged ring systems: two rings, not both of nine or more
// bonds, that share at least two bonds mark their small members' bonds.
std::vector<char> excluded_bonds(const core::RingInfo& rings, std::size_t bond_count) {
  std::vector<char> excluded(bond_count, 0);
  const std::size_t ring_count = rings.bond_rings.size();
  const auto mark = [&](std::span<const std::uint32_t> ring) {
    // Large rings are left unmarked even when they belong to a bridged pair. If a 6-ring and a
    // 12-ring share two bonds, the six bonds of the small ring are marked and the ten others of
    // the large ring stay open.
    if (ring.empty() || ring.size() > 8) return;
    for (const std::uint32_t bond : ring) {
      if (bond < bond_count) excluded[bond] = 1;
    }
  };
  for (std::size_t i = 0; i < ring_count; ++i) {
    const auto first = rings.bond_rings[i];
    for (std::size_t j = i + 1; j < ring_count; ++j) {
      const auto second = rings.bond_rings[j];
      // Neither ring of such a pair could be marked, since mark ignores rings above eight bonds,
      // so the comparison is skipped.
      if (first.size() >= 9 && second.size() >= 9) continue;
      int shared = 0;
      for (const std::uint32_t bond : second) {
        for (const std::uint32_t other : first) {
          if (bond == other) {
            ++shared;
            break;
          }
        }
        // Two shared bonds settle the question. Two 5-rings with two common bonds mark 5 + 5 - 2 =
        // 8 bonds, while fused rings that share a single bond mark nothing.
        if (shared >= 2) break;
      }
      if (shared >= 2) {
        mark(first);
        mark(second);
      }
    }
  }
  return excluded;
}

bool all_constrained(const std::vector<std::uint8_t>& constrained, const std::array<std::uint64_t, 4>& atoms) {
  // An empty vector means that no atom is constrained, so no torsion is passed over on its
  // account.
  if (constrained.empty()) return false;
  for (const std::uint64_t atom : atoms) {
    // One free atom is enough to keep the torsion, and an atom beyond the end of the vector counts
    // as free.
    if (atom >= constrained.size() || constrained[atom] == 0) return false;
  }
  return true;
}

std::array<std::int32_t, 4> as_i32(const std::array<std::uint64_t, 4>& atoms) {
  // Atom indices are below the atom count, which the model keeps far below
  // 2^31.
  return {static_cast<std::int32_t>(atoms[0]), static_cast<std::int32_t>(atoms[1]),
          static_cast<std::int32_t>(atoms[2]), static_cast<std::int32_t>(atoms[3])};
}

bool is_sp2(const model::TopologyBlock& topology, std::uint64_t atom) {
  // Indexes the atom list directly, so the atom must be below the atom count. The one caller
  // passes ring atoms whose central bond has already been found.
  return topology.atoms[atom].body.hybridization == Hybridization::Sp2;
}

// Diagnostic lines on standard error, each switched on by an environment
// variable set to "1" for molecules of one atom count (read where the line
// would be written, so a switch set mid-process takes effect).
bool trace_on(const char* variable, std::size_t atoms, std::size_t wanted) {
  // The atom count is compared first, so the environment is read only for molecules of the watched
  // size.
  if (atoms != wanted) return false;
  const char* value = std::getenv(variable);
  return value != nullptr && std::string_view(value) == "1";
}

// A double as a debug list prints it: the shortest text that reads back,
// with ".0" on whole numbers.
std::string debug_number(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char text[64];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  std::string out(text, end);
  // Exponent forms already read as floating-point numbers and stay as they are: 75 becomes "75.0",
  // while 0.5 and 1e+22 are unchanged.
  if (out.find_first_of(".e") == std::string::npos) out += ".0";
  return out;
}

template <class Range, class Item>
std::string debug_list(const Range& items, Item item) {
  std::string out = "[";
  bool first = true;
  for (const auto& value : items) {
    if (!first) out += ", ";
    first = false;
    out += item(value);
  }
  return out + "]";
}

std::string debug_integers(const auto& items) {
  return debug_list(items, [](auto v) { return std::to_string(v); });
}
std::string debug_numbers(const auto& items) { return debug_list(items, debug_number); }

// The match lines of one accepted table torsion.
void trace_accepted(std::size_t atoms, std::uint64_t bond, const std::array<std::uint64_t, 4>& torsion,
                    const TorsionPreference& row, bool excluded, bool done) {
  // The same body goes out under each prefix. The four-atom line carries it alone, and the
  // switches in the table below add the two flags after it.
  const std::string body = "bond_idx=" + std::to_string(bond) + " atoms=" + debug_integers(torsion) +
                           " torsion_idx=" + std::to_string(row.torsion_idx) + " smarts=" + row.smarts +
                           " signs=" + debug_integers(row.signs) +
                           " force_constants=" + debug_numbers(row.force_constants);
  const std::string flags = std::string(" excluded=") + (excluded ? "true" : "false") +
                            " already_done=" + (done ? "true" : "false");
  if (trace_on("TARVEX_ROW16_TORSION_TRACE", atoms, 4)) {
    smarts::write_stderr_line("row16_torsion_match " + body);
  }
  const struct {
    const char* variable;
    std::size_t atoms;
    const char* prefix;
  } switches[] = {{"ORVANE_ROW34_TRACE", 44, "row34"},
                  {"TARVEX_ROW20_TORSION_MATCH_TRACE", 13, "row20"},
                  {"ORVANE_ROW57_TRACE", 27, "row57"},
                  {"ORVANE_ROW61_TRACE", 26, "row61"}};
  for (const auto& s : switches) {
    if (trace_on(s.variable, atoms, s.atoms)) {
      smarts::write_stderr_line(std::string(s.prefix) + "_torsion_match " + body + flags);
    }
  }
}

}  // namespace

std::expected<void, TorsionPreferenceError> find_experimental_torsions(
    const model::TopologyBlock& topology, const core::RingInfo& ring_info,
    std::span<const std::int32_t> explicit_valence, std::span<const std::int32_t> implicit_hydrogens,
    EtkdgDetails& details, const ExperimentalTorsionSettings& settings) {
  // Tested before the lists are cleared, so an empty molecule leaves the previous contents of the
  // details in place. The forced torsions and constrained atoms are input and are not cleared at
  // all.
  if (topology.atoms.empty()) return std::unexpected(TorsionPreferenceError::EmptyMolecule{});
  details.exp_torsion_atoms.clear();
  details.exp_torsion_angles.clear();
  details.improper_atoms.clear();

  const search::ValenceCachesView caches{explicit_valence, implicit_hydrogens};
  // Built once before any stage runs. A failure here ends the call with all three output lists
  // empty, even when the settings ask for no table rows.
  auto prepared = search::prepare_match_target(topology, ring_info, caches);
  if (!prepared) return std::unexpected(TorsionPreferenceError::PreparedTarget{std::move(prepared.error())});

  const std::size_t bond_count = topology.bonds.size();
  const std::vector<char> excluded = excluded_bonds(ring_info, bond_count);
  // One flag per bond, shared by all three stages. Once it is 1, no later step may add a term
  // around that bond.
  std::vector<char> done(bond_count, 0);
  // Excluded bonds and bonds in four or more rings never take a table row.
  const auto closed = [&](std::uint64_t bond) {
    // Both vectors are indexed without a check, which is why each use of this test comes after the
    // comparison of the bond with bond_count.
    return excluded[bond] != 0 || ring_info.bond_members[bond].size() >= 4;
  };
  const auto append = [&](const std::array<std::uint64_t, 4>& atoms, std::array<std::int32_t, 6> signs,
                          std::array<double, 6> constants) {
    // The two lists run in parallel: entry i of the angles belongs to entry i of the atoms. Both
    // must grow together, so every torsion goes through this helper.
    details.exp_torsion_atoms.push_back(as_i32(atoms));
    details.exp_torsion_angles.emplace_back(signs, constants);
  };

  if (settings.use_basic_knowledge) {
    // Configuration 0 takes sign -1 and the others that get here take +1. With E = V (1 + s cos
    // phi) and V = 75, sign -1 gives 0 at 0 degrees and 150 at 180 degrees, which favours cis.
    // Sign +1 swaps the two values and favours trans. The other five constants are 0, so their
    // signs have no effect.
    for (const ForcedTorsion& forced : details.forced_torsions) {
      // Configuration 2 prescribes neither geometry, so its path gets no term and its bond is left
      // to the later stages.
      if (forced.configuration == 2) continue;
      const auto& atoms = forced.atoms;
      const auto bond = bond_between(topology, atoms[1], atoms[2]);
      if (!bond || *bond >= bond_count) {
        return std::unexpected(
            TorsionPreferenceError::MissingCentralBond{"forced amide/ester", atoms[1], atoms[2]});
      }
      // Setting the flag, rather than only skipping the path, also keeps the table and ring stages
      // off this bond.
      if (closed(*bond)) done[*bond] = 1;
      if (done[*bond] != 0) continue;
      if (all_constrained(details.constrained_atoms, atoms)) continue;
      // Left open: a table row may add a second torsion on the bond, of
      // which the force field uses only the first.
      append(atoms, {forced.configuration == 0 ? -1 : 1, 1, 1, 1, 1, 1}, {75.0, 0, 0, 0, 0, 0});
    }
  }

  if (settings.use_exp_torsion_angle_prefs) {
    // The version is checked here, so an unsupported one fails before any row is matched, but
    // after the forced torsions were appended.
    auto text = assemble_torsion_preference_text(settings.et_version, settings.use_small_ring_torsions,
                                                 settings.use_macrocycle_torsions);
    if (!text) return std::unexpected(std::move(text.error()));
    // The shared pointer is held for the whole loop, which keeps the rows alive while they are
    // read by reference.
    auto table = torsion_preference_table(*text);
    if (!table) return std::unexpected(std::move(table.error()));
    const search::MatchTarget target = search::match_target_of(topology, nullptr, &ring_info, caches);
    // No limits: every bond of a large molecule is offered its rows.
    search::SubstructMatchParams params;
    params.max_matches = 0;
    // Atom order matters in the loop below, not just the set of atoms. The four atoms of a 4-ring
    // can be read as four paths with different central bonds, and each of those bonds may need its
    // own term.
    params.uniquify = false;
    params.recursion_possible = true;
    params.max_recursive_matches = 0;
    params.num_threads = 1;
    const std::size_t atom_count = topology.atoms.size();
    for (const TorsionPreference& row : (*table)->rows) {
      // A row with a broken pattern stays in the table as an error and surfaces only when the loop
      // reaches it. Terms from earlier rows are in the lists by then.
      if (!row.query) {
        return std::unexpected(TorsionPreferenceError::QueryBuildFailed{row.smarts, row.query.error().message()});
      }
      const bool watched_row = row.torsion_idx == 349 && trace_on("ORVANE_ROW61_TRACE", atom_count, 26);
      if (watched_row) {
        smarts::write_stderr_line("row61_torsion349_begin smarts=" + row.smarts +
                                  " query_atoms=" + std::to_string(row.query->atom_count) +
                                  " query_bonds=" + std::to_string(row.query->bond_count));
      }
      // The switches are read again for each row, and the clock is consulted only when one of them
      // is on.
      const bool timing_44 = trace_on("TARVEX_ROW34_TORSION_TIMING", atom_count, 44);
      const bool timing_106 = trace_on("ORVANE_ROW64_TRACE", atom_count, 106);
      const auto started = timing_44 || timing_106 ? std::chrono::steady_clock::now()
                                                   : std::chrono::steady_clock::time_point{};
      auto maps = search::find_compiled_atom_maps(target, *row.query, params, *prepared);
      if (!maps) return std::unexpected(TorsionPreferenceError::Match{std::move(maps.error())});
      if (timing_44 || timing_106) {
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        char seconds[48];
        std::snprintf(seconds, sizeof seconds, "%.6f", elapsed);
        const std::string tail =
            " smarts=" + row.smarts + " elapsed=" + seconds + " matches=" + std::to_string(maps->size());
        // A molecule cannot have both 44 and 106 atoms, so at most one switch is on. A 44-atom row
        // faster than 0.01 s falls through to the second test, fails it and writes nothing.
        if (timing_44 && elapsed >= 0.01) {
          smarts::write_stderr_line("row34_torsion_timing" + tail);
        } else if (timing_106) {
          smarts::write_stderr_line("row64_torsion_timing" + tail);
        }
      }
      if (watched_row) {
        for (std::size_t m = 0; m < maps->size(); ++m) {
          smarts::write_stderr_line("row61_torsion349_raw_match idx=" + std::to_string(m) +
                                    " atom_mapping=" + debug_integers((*maps)[m]));
        }
      }
      for (const search::AtomMap& map : *maps) {
        std::array<std::uint64_t, 4> atoms{};
        // A match maps query positions to molecule atoms, and the row's positions translate map
        // numbers 1 to 4 into query positions. With positions {0, 1, 3, 4} the torsion is map[0],
        // map[1], map[3], map[4], and the unnumbered query atom 2 is left out.
        for (std::size_t m = 0; m < 4; ++m) atoms[m] = map[row.mapped_atom_positions[m]];
        const auto bond = bond_between(topology, atoms[1], atoms[2]);
        if (!bond || *bond >= bond_count) {
          return std::unexpected(TorsionPreferenceError::MissingCentralBond{row.smarts, atoms[1], atoms[2]});
        }
        // A closed bond is flagged when a match reaches it, so the ring stage, which tests only
        // the flag, passes over it too.
        if (closed(*bond)) done[*bond] = 1;
        if (done[*bond] != 0) continue;
        // All four atoms held by the coordinate map: the bond stays open for
        // later rows.
        if (all_constrained(details.constrained_atoms, atoms)) continue;
        trace_accepted(atom_count, *bond, atoms, row, excluded[*bond] != 0, done[*bond] != 0);
        append(atoms, row.signs, row.force_constants);
        // This gives table order its meaning as priority: further matches of this row and all
        // matches of later rows find the bond taken.
        done[*bond] = 1;
      }
    }
  }

  if (settings.use_basic_knowledge) {
    for (std::size_t i = 0; i < topology.atoms.size(); ++i) {
      const model::Atom& atom = topology.atoms[i];
      const std::uint8_t z = atom.atomic_number;
      if ((z != 6 && z != 7 && z != 8) || atom.body.hybridization != Hybridization::Sp2) continue;
      const auto neighbours = model::adjacency_neighbors(topology.adjacency, i);
      // Counts entries of the adjacency, so a hydrogen that is only implicit does not make up the
      // three.
      if (neighbours.size() != 3) continue;
      std::array<std::int32_t, 3> around{};
      bool carbonyl = false;
      for (std::size_t k = 0; k < 3; ++k) {
        const model::Atom& neighbour = topology.atoms[neighbours[k].neighbor.index()];
        around[k] = static_cast<std::int32_t>(neighbour.id.value);
        carbonyl = carbonyl || (neighbour.atomic_number == 8 &&
                                neighbour.body.hybridization == Hybridization::Sp2);
      }
      // The centre sits in the second slot, between the first neighbour and the other two,
      // followed by its atomic number and a flag for carbon next to an sp2 oxygen. A carbon at
      // index 1 with neighbours 0, 2 and 3, where 2 is such an oxygen, gives {0, 1, 2, 3, 6, 1}.
      details.improper_atoms.push_back({around[0], static_cast<std::int32_t>(i), around[1], around[2],
                                        static_cast<std::int32_t>(z), z == 6 && carbonyl ? 1 : 0});
    }
    for (std::size_t r = 0; r < ring_info.atom_rings.size(); ++r) {
      const auto ring = ring_info.atom_rings[r];
      const std::size_t n = ring.size();
      // A 3-ring has no four distinct atoms: position p + 3 would wrap back to p and the torsion
      // would start and end on one atom.
      if (n < 4 || n > 6) continue;
      // Each start position puts a different ring bond in the centre, so a pass covers every bond
      // of the ring once. In a 6-ring, p = 4 reads positions 4, 5, 0 and 1.
      for (std::size_t p = 0; p < n; ++p) {
        const std::array<std::uint64_t, 4> atoms{ring[p], ring[(p + 1) % n], ring[(p + 2) % n],
                                                 ring[(p + 3) % n]};
        const auto bond = bond_between(topology, atoms[1], atoms[2]);
        // Consecutive ring atoms are bonded in consistent ring information
        // (which the prepared target checked).
        if (!bond || *bond >= bond_count || done[*bond] != 0) continue;
        if (!is_sp2(topology, atoms[0]) || !is_sp2(topology, atoms[1]) || !is_sp2(topology, atoms[2]) ||
            !is_sp2(topology, atoms[3])) {
          continue;
        }
        // A bond shared by two fused rings therefore gets one flat term, from the first ring whose
        // four torsion atoms are all sp2.
        done[*bond] = 1;
        // Only the second term counts: 100 (1 - cos 2 phi) is 0 at 0 and 180 degrees and 200 at 90
        // degrees, so planar arrangements cost nothing.
        append(atoms, {1, -1, 1, 1, 1, 1}, {0.0, 100.0, 0, 0, 0, 0});
      }
    }
  }
  // Written after the last stage, so it shows the final lists. A call that ends in an error does
  // not reach it.
  if (trace_on("ORVANE_ROW61_TRACE", topology.atoms.size(), 26)) {
    const std::string angles = debug_list(details.exp_torsion_angles, [](const auto& pair) {
      return "(" + debug_integers(pair.first) + ", " + debug_numbers(pair.second) + ")";
    });
    smarts::write_stderr_line(
        " row61_details exp_torsion_atoms=" +
        debug_list(details.exp_torsion_atoms, [](const auto& t) { return debug_integers(t); }) +
        " exp_torsion_angles=" + angles + " improper_atoms=" +
        debug_list(details.improper_atoms, [](const auto& r) { return debug_integers(r); }));
  }
  return {};
}

}  // namespace tarvex::conformers
