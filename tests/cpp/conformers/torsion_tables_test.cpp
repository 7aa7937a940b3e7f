// The torsion-preference tables: the shipped rows, the assembly of a run's
// text, the row parser's errors and edge cases, the cache, and the
// chemistry of the fitted rows (their Fourier minima where MMFF94 puts them).
#include "conformers/torsions/torsion_tables.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace tarvex::conformers {
namespace {

std::shared_ptr<const TorsionPreferenceTable> table_of(std::int32_t version, bool small, bool macro) {
  auto text = assemble_torsion_preference_text(version, small, macro);
  EXPECT_TRUE(text.has_value());
  auto table = torsion_preference_table(*text);
  EXPECT_TRUE(table.has_value()) << table.error().message();
  return *table;
}

std::size_t table_row_count(std::string_view text) {
  auto table = parse_torsion_preference_text(text);
  EXPECT_TRUE(table.has_value());
  return table->rows.size();
}

const TorsionPreference* row_with(const TorsionPreferenceTable& table, std::string_view smarts) {
  for (const auto& row : table.rows) {
    if (row.smarts == smarts) return &row;
  }
  return nullptr;
}

std::string row_text(const TorsionPreference& row) {
  std::string text = row.smarts;
  for (std::size_t k = 0; k < 6; ++k) {
    char pair[48];
    std::snprintf(pair, sizeof pair, " %d %.1f", row.signs[k], row.force_constants[k]);
    text += pair;
  }
  return text;
}

TEST(TorsionTables, EveryShippedRowCompilesWithFourBondedMappedAtoms) {
  const auto table = table_of(1, true, true);
  const auto second = table_of(2, false, false);
  for (const auto* rows : {&table->rows, &second->rows}) {
    for (std::size_t i = 0; i < rows->size(); ++i) {
      const TorsionPreference& row = (*rows)[i];
      SCOPED_TRACE(row.smarts);
      EXPECT_EQ(row.torsion_idx, i);
      ASSERT_TRUE(row.query.has_value()) << row.query.error().message();
      const auto& graph = row.query->query;
      // Each of the map numbers 1-4 on exactly one atom.
      for (std::uint32_t m = 1; m <= 4; ++m) {
        int carriers = 0;
        for (const auto& atom : graph.atoms) carriers += atom.body.atom_map == m ? 1 : 0;
        EXPECT_EQ(carriers, 1) << "map number " << m;
      }
      const auto bonded = [&](std::uint64_t a, std::uint64_t b) {
        for (const auto& bond : graph.bonds) {
          const auto x = bond.bond.begin.index(), y = bond.bond.end.index();
          if ((x == a && y == b) || (x == b && y == a)) return true;
        }
        return false;
      };
      const auto& p = row.mapped_atom_positions;
      EXPECT_TRUE(bonded(p[0], p[1]) && bonded(p[1], p[2]) && bonded(p[2], p[3]));
      for (const std::int32_t sign : row.signs) EXPECT_TRUE(sign == 1 || sign == -1);
      for (const double v : row.force_constants) EXPECT_TRUE(std::isfinite(v));
    }
  }
}

TEST(TorsionTables, AssemblyOrderAndTheRowsTheTablesAreKnownBy) {
  const std::size_t v1 = table_row_count(torsion_table_version1_text());
  const std::size_t v2 = table_row_count(torsion_table_version2_text());
  const std::size_t small = table_row_count(torsion_table_small_rings_text());
  const std::size_t macro = table_row_count(torsion_table_macrocycles_text());
  // The macrocycle table: three rows of its own, then every version-2 row
  // but the generic double bond.
  EXPECT_EQ(macro, 3 + v2 - 1);
  const auto full = table_of(2, true, true);
  ASSERT_EQ(full->rows.size(), v2 + small + macro);
  EXPECT_EQ(full->rows.back().torsion_idx, v2 + small + macro - 1);
  EXPECT_EQ(full->rows[v2].smarts, table_of(1, true, false)->rows[v1].smarts);
  EXPECT_EQ(table_of(1, true, true)->rows.size(), v1 + small + macro);
  EXPECT_EQ(table_of(1, false, true)->rows[v1].smarts, full->rows[v2 + small].smarts);

  const auto t1 = table_of(1, false, false);
  const auto t2 = table_of(2, false, false);
  const auto sm = parse_torsion_preference_text(torsion_table_small_rings_text());
  const auto mc = parse_torsion_preference_text(torsion_table_macrocycles_text());
  ASSERT_TRUE(sm && mc);
  const struct {
    const TorsionPreferenceTable* table;
    std::ptrdiff_t position;  // negative from the end
    const char* row;
  } known[] = {
      {t1.get(), 0, "[O:1]=[C:2]!@;-[O:3]~[CH0:4] -1 78.2 1 0.0 1 0.0 1 0.0 1 0.0 1 0.0"},
      {t2.get(), 0, "[O:1]=[C:2]!@;-[O:3]~[CH0:4] -1 78.2 1 0.0 1 0.0 1 0.0 1 0.0 1 0.0"},
      {t1.get(), 1, "[O:1]=[C:2]([N])!@;-[O:3]~[C:4] -1 79.1 1 0.0 1 0.0 1 0.0 1 0.0 1 0.0"},
      {t2.get(), 1, "[O:1]=[C:2]([N])!@;-[O:3]~[C:4] -1 79.1 1 0.0 1 0.0 1 0.0 1 0.0 1 0.0"},
      {t1.get(), 2, "[O:1]=[C:2]!@;-[O:3]~[C:4] -1 100.0 1 0.0 1 0.0 1 0.0 1 0.0 1 0.0"},
      {t1.get(), 4, "O=[C:1][O:2]!@;-[c:3]~[*:4] 1 0.0 1 0.8 1 0.0 1 0.0 1 0.0 1 0.0"},
      {t2.get(), 4, "[$(C=O):1][O:2]!@;-[c:3]~[*:4] 1 0.0 1 0.8 1 0.0 1 0.0 1 0.0 1 0.0"},
      {t1.get(), -1, "[*:1][X3,X2:2]=[X3,X2:3][*:4] 1 0.0 -1 100.0 1 0.0 1 0.0 1 0.0 1 0.0"},
      {t2.get(), -1, "[*:1][X3,X2:2]=[X3,X2:3][*:4] 1 0.0 -1 100.0 1 0.0 1 0.0 1 0.0 1 0.0"},
      {&*sm, 0,
       "[x3;r{-8}:1]@;~[A;x3;r3:2]@;-[A;x2;r3:3]@;~[!#1;r{-8}:4] 1 0.0 1 10.0 1 0.0 1 0.0 1 0.0 1 0.0"},
      {&*sm, 2,
       "[!#1;r{-4}:1]1@[C;r{-4}:2]@;-[C;r{-4}:3]@[!#1;r{-4}:4]1 -1 30.0 1 0.0 1 0.0 1 0.0 1 0.0 1 0.0"},
      {&*sm, -1,
       "[!#1;r{5-8}:1]@;~[A;r{5-8}:2]@;-[A,a;r{5-8}:3]@;~[!#1;r{5-8}:4] 1 0.0 1 0.0 1 0.0 1 0.0 1 0.0 "
       "-1 20.0"},
      {&*mc, 0, "[C:1][C;r{9-}:2](=O)@;-[NX3H0;r:3][CX4H1:4] 1 0.0 -1 8.0 1 0.0 1 0.0 1 0.0 1 0.0"},
      {&*mc, 3, "[O:1]=[C;r{9-}:2]@;-[O;r{9-}:3]~[CH0:4] -1 78.2 1 0.0 1 0.0 1 0.0 1 0.0 1 0.0"},
      {&*mc, -1, "[*:1][SX2;r{9-}:2]@;-[SX2;r{9-}:3][*:4] 1 0.0 1 12.9 1 0.0 1 0.0 1 0.0 1 0.0"},
  };
  for (const auto& k : known) {
    const auto& rows = k.table->rows;
    const std::size_t at = k.position < 0 ? rows.size() + k.position : k.position;
    ASSERT_LT(at, rows.size());
    EXPECT_EQ(row_text(rows[at]), k.row);
  }
  const char* aryl_ether = "[aH0:1][c:2]!@;-[OX2:3][!#1:4]";
  ASSERT_TRUE(row_with(*t1, aryl_ether) && row_with(*t2, aryl_ether));
  EXPECT_EQ(row_text(*row_with(*t1, aryl_ether)),
            std::string(aryl_ether) + " 1 0.8 1 0.7 -1 -0.3 -1 2.5 -1 -0.1 1 -0.8");
  EXPECT_EQ(row_text(*row_with(*t2, aryl_ether)),
            std::string(aryl_ether) + " 1 0.0 -1 7.2 1 0.0 1 0.0 1 0.0 1 0.0");
  const char* sulfonamide = "[$(S(=O)(=O)):1][NX3H1:2]!@;-[CX4H2:3][!#1:4]";
  ASSERT_TRUE(row_with(*t2, sulfonamide));
  EXPECT_EQ(row_text(*row_with(*t2, sulfonamide)),
            std::string(sulfonamide) + " 1 17.9 -1 -13.3 1 9.2 1 4.7 -1 -2.3 -1 -0.9");

  const auto& first = t1->rows.front();
  EXPECT_EQ(first.signs, (std::array<std::int32_t, 6>{-1, 1, 1, 1, 1, 1}));
  EXPECT_EQ(first.force_constants, (std::array<double, 6>{78.2, 0, 0, 0, 0, 0}));
  EXPECT_EQ(first.mapped_atom_positions, (std::array<std::uint64_t, 4>{0, 1, 2, 3}));
}

TEST(TorsionTables, VersionOtherThanOneOrTwoIsRefused) {
  for (const std::int32_t version : {0, 3, -1}) {
    auto text = assemble_torsion_preference_text(version, true, true);
    ASSERT_FALSE(text.has_value());
    EXPECT_EQ(text.error().message(),
              "Orvane CrystalFF ETversion must be 1 or 2, got " + std::to_string(version));
  }
}

TEST(TorsionTables, LineErrorsAndEdgeCasesOfTheRowFormat) {
  const std::string pairs = " 1 0.0 1 0.0 1 0.0 1 0.0 1 0.0 1 0.0";
  const struct {
    std::string text;
    std::string error;  // empty: parses
  } cases[] = {
      {"   \n", "Orvane CrystalFF torsion-preference line is missing SMARTS pattern:    "},
      {"[C:1][C:2]-[C:3][C:4] 1 0 1 0 1 0 1 0 1 0\n",
       "Orvane CrystalFF torsion-preference line ended before all sign/force-constant pairs were "
       "parsed: [C:1][C:2]-[C:3][C:4] 1 0 1 0 1 0 1 0 1 0"},
      {"[C:1][C:2]-[C:3][C:4] 1.0 0" + pairs.substr(6) + "\r\n",
       "Orvane CrystalFF torsion-preference token '1.0' is not a valid integer in line: "
       "[C:1][C:2]-[C:3][C:4] 1.0 0" + pairs.substr(6)},
      {"[C:1][C:2]-[C:3][C:4] 1 x" + pairs.substr(6),
       "Orvane CrystalFF torsion-preference token 'x' is not a valid floating-point value in line: "
       "[C:1][C:2]-[C:3][C:4] 1 x" + pairs.substr(6)},
      {"[C:1][C:2]-[C:3][C:4]" + pairs + " 7 9\n", ""},
      {"[C:1][C:2]-[C:3][C:4] +1 -1e1 -1 inf 1 NaN 1 0 1 0 1 0\n", ""},
      // A no-break space and a tab separate tokens like a blank.
      {"[C:1][C:2]-[C:3][C:4]\xC2\xA0" "1\t2.5" + pairs.substr(6), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto table = parse_torsion_preference_text(c.text);
    if (c.error.empty()) {
      ASSERT_TRUE(table.has_value()) << table.error().message();
      ASSERT_EQ(table->rows.size(), 1u);
      EXPECT_EQ(table->rows[0].smarts, "[C:1][C:2]-[C:3][C:4]");
    } else {
      ASSERT_FALSE(table.has_value());
      EXPECT_EQ(table.error().message(), c.error);
    }
  }
  auto parsed = parse_torsion_preference_text("[C:1][C:2]-[C:3][C:4] +1 -1e1 -1 inf 1 NaN" +
                                              pairs.substr(18));
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->rows[0].signs[0], 1);
  EXPECT_EQ(parsed->rows[0].force_constants[0], -10.0);
  EXPECT_TRUE(std::isinf(parsed->rows[0].force_constants[1]));
  EXPECT_TRUE(std::isnan(parsed->rows[0].force_constants[2]));

  // Comments do not count as rows; a pattern that does not parse keeps its
  // error in the row; the last line needs no line end; the later of two
  // atoms with one map number wins and a missing number leaves 0.
  auto mixed = parse_torsion_preference_text("# note\r\n[C:2][C:1]([O:1])-[N:3]" + pairs +
                                             "\r\n#\n[C:1](" + pairs + "\n[C:1]-[C:2]" + pairs);
  ASSERT_TRUE(mixed.has_value()) << mixed.error().message();
  ASSERT_EQ(mixed->rows.size(), 3u);
  EXPECT_EQ(mixed->rows[0].mapped_atom_positions, (std::array<std::uint64_t, 4>{2, 0, 3, 0}));
  EXPECT_EQ(mixed->rows[1].torsion_idx, 1u);
  EXPECT_FALSE(mixed->rows[1].query.has_value());
  EXPECT_EQ(mixed->rows[2].torsion_idx, 2u);
  EXPECT_TRUE(mixed->rows[2].query.has_value());
}

TEST(TorsionTables, TheCacheHandsOutOneTablePerText) {
  const auto a = table_of(2, true, false);
  const auto b = table_of(2, true, false);
  EXPECT_EQ(a.get(), b.get());
  EXPECT_NE(a.get(), table_of(2, false, false).get());
  // Threads that miss at once all end up with the one table kept.
  const std::string fresh = std::string(torsion_table_version2_text()) + "[N:1][C:2]-[C:3][N:4]" +
                            " 1 0.0 1 0.0 1 1.0 1 0.0 1 0.0 1 0.0\r\n";
  std::vector<const TorsionPreferenceTable*> seen(4, nullptr);
  {
    std::vector<std::jthread> threads;
    for (std::size_t t = 0; t < seen.size(); ++t) {
      threads.emplace_back([&, t] {
        auto table = torsion_preference_table(fresh);
        if (table) seen[t] = table->get();
      });
    }
  }
  for (const auto* table : seen) {
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table, seen.front());
  }
  EXPECT_EQ(seen.front(), torsion_preference_table(fresh)->get());
  // A text with a line error is not kept: asking again fails again.
  for (int round = 0; round < 2; ++round) {
    auto bad = torsion_preference_table("[C:1][C:2]-[C:3][C:4] 1\n");
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().variant_name(), "IncompleteParameterLine");
  }
}

// The fitted potential of a row, E(phi) = sum V_k (1 + s_k cos k phi).
double row_energy(const TorsionPreference& row, double degrees) {
  const double phi = degrees * std::numbers::pi / 180.0;
  double e = 0.0;
  for (std::size_t k = 0; k < 6; ++k) {
    e += row.force_constants[k] * (1.0 + row.signs[k] * std::cos((k + 1) * phi));
  }
  return e;
}

double lowest_angle(const TorsionPreference& row) {
  double best = 0.0;
  for (int d = 0; d <= 180; ++d) {
    if (row_energy(row, d) < row_energy(row, best)) best = d;
  }
  return best;  // the potentials are even: 0..180 covers the turn
}

TEST(TorsionTables, FittedRowsPreferTheConformationsMmffPrefers) {
  const auto table = table_of(2, false, false);
  const struct {
    const char* smarts;
    double low, high;  // the range of the potential's minimum, degrees
    bool fold = false;  // a ring flip away counts the same: min(phi, 180 - phi)
  } cases[] = {
      // O=C-N-C at 0: the trans (Z) amide, its carbon substituents anti.
      {"[O:1]=[C:2]!@;-[NX3H1:3][C:4]", 0, 5},
      {"[O:1]=[C:2]!@;-[NX3H1:3][c:4]", 0, 5},
      // Z ester and syn carboxylic acid: O=C-O-X eclipsed.
      {"[O:1]=[C:2]!@;-[O:3]~[!#1:4]", 0, 5},
      {"[O:1]=[C:2]!@;-[OX2H1:3][#1:4]", 0, 5},
      // Biphenyl twisted; an ortho substituent twists it further.
      {"[c:1][c:2]!@;-[c:3][c:4]", 25, 60, true},
      {"[c;$(c-[CX4,F,Cl,Br,I]):1][c:2]!@;-[c:3][c:4]", 55, 90, true},
      // Butane anti; butadiene s-trans; styrene and acetophenone planar.
      {"[CX4:1][CX4H2:2]!@;-[CX4H2:3][CX4:4]", 175, 180},
      {"[C:1]=[C:2]!@;-[C:3]=[C:4]", 175, 180},
      {"[O:1]=[C:2]!@;-[c:3][c:4]", 0, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.smarts);
    const TorsionPreference* row = row_with(*table, c.smarts);
    ASSERT_NE(row, nullptr);
    const double lowest = lowest_angle(*row);
    const double at = c.fold ? std::min(lowest, 180.0 - lowest) : lowest;
    EXPECT_GE(at, c.low);
    EXPECT_LE(at, c.high);
  }
  // The trans amide lies well below the cis one.
  const TorsionPreference* amide = row_with(*table, "[O:1]=[C:2]!@;-[NX3H1:3][C:4]");
  EXPECT_GT(row_energy(*amide, 180) - row_energy(*amide, 0), 1.5);
}

TEST(TorsionTables, HeaderRecordsFitResidualsWithinTheirBounds) {
  // The generator writes each fitted row's residuals into the header; a
  // full-turn scan is reproduced within 1.5 kcal/mol rms and 3.5 at every
  // point, a ring scan (part of the turn only) within 3.5 rms and 10.
  const std::regex fitted(R"(# row \d+: \S+ (full-turn|ring) scan, (\d+) points, rms ([\d.]+), max ([\d.]+))");
  std::size_t rows = 0;
  for (const std::string_view text : {torsion_table_version1_text(), torsion_table_small_rings_text(),
                                      torsion_table_macrocycles_text()}) {
    const std::string copy(text);
    for (auto it = std::sregex_iterator(copy.begin(), copy.end(), fitted); it != std::sregex_iterator();
         ++it) {
      ++rows;
      const bool full = (*it)[1] == "full-turn";
      EXPECT_LE(std::stod((*it)[3]), full ? 1.5 : 3.5) << it->str();
      EXPECT_LE(std::stod((*it)[4]), full ? 3.5 : 10.0) << it->str();
      EXPECT_GE(std::stoi((*it)[2]), full ? 24 : 10) << it->str();
    }
  }
  EXPECT_GT(rows, 40u);
}

}  // namespace
}  // namespace tarvex::conformers
