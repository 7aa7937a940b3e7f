/*
 * Tests the embedded MMFF94 parameter tables and the parsers that read such tables from text. The
 * accessors return references to results that stay at one address, so the tests bind references
 * instead of copying tables. Table tests compare sizes, key order and chosen values, and one
 * recomputes force constants with Badger's rule from a data file that it opens at run time. Parser
 * tests compare whole error messages, so their wording, the line numbers counted from 1 and the
 * token numbers counted from 0 are fixed here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "forcefield/mmff/mmff_params.hpp"

namespace tarvex::forcefield {
namespace {

// Unwraps a parse result, reporting the parser's own message if there is none; gtest evaluates the
// streamed text only on failure, so error() is not called on a good result. The returned reference
// points into the argument, which must outlive it.
template <class T>
const T& params_ok(const MmffParsed<T>& parsed) {
  EXPECT_TRUE(parsed.has_value()) << parsed.error().message();
  return *parsed;
}

TEST(MmffParams, EmbeddedTablesHoldThePublishedRowCounts) {
  EXPECT_EQ(params_ok(mmff_prop_table()).types.size(), 95u);
  EXPECT_EQ(params_ok(mmff_chg_table()).bci.size(), 498u);
  EXPECT_EQ(params_ok(mmff_bond_table()).params.size(), 493u);
  EXPECT_EQ(params_ok(mmff_bndk_table()).params.size(), 58u);
  EXPECT_EQ(params_ok(mmff_stbn_table()).params.size(), 282u);
  EXPECT_EQ(params_ok(mmff_angle_table()).params.size(), 2342u);
  EXPECT_EQ(params_ok(mmff_pbci_table()).rows.size(), 98u);  // the row of type 99 is missing
  for (MmffVariant variant : {MmffVariant::Mmff94, MmffVariant::Mmff94s}) {
    EXPECT_EQ(params_ok(mmff_oop_table(variant)).koop.size(), 117u);
    EXPECT_EQ(params_ok(mmff_tor_table(variant)).params.size(), 926u);
  }
  // The two variants share their keys row for row and differ in some values.
  const MmffTorTable& tor = *mmff_tor_table(MmffVariant::Mmff94);
  const MmffTorTable& tor_s = *mmff_tor_table(MmffVariant::Mmff94s);
  EXPECT_EQ(tor.i, tor_s.i);
  EXPECT_EQ(tor.l, tor_s.l);
  std::size_t differing = 0;
  // Row r of one table is compared with row r of the other, which relies on the keys lining up. A
  // row counts once however many of its three values differ.
  for (std::size_t r = 0; r < tor.params.size(); ++r) {
    const MmffTorParams& a = tor.params[r];
    const MmffTorParams& b = tor_s.params[r];
    if (a.v1 != b.v1 || a.v2 != b.v2 || a.v3 != b.v3) ++differing;
  }
  EXPECT_EQ(differing, 42u);
  const MmffOopTable& oop = *mmff_oop_table(MmffVariant::Mmff94);
  const MmffOopTable& oop_s = *mmff_oop_table(MmffVariant::Mmff94s);
  std::size_t oop_differing = 0;
  for (std::size_t r = 0; r < oop.koop.size(); ++r) oop_differing += oop.koop[r] != oop_s.koop[r];
  EXPECT_EQ(oop_differing, 11u);
  // The empirical-rule tables: a radius for every element MMFF94 types but
  // iron, and Badger's parameters for every pair of the six rows.
  const MmffCovRadPauEleTable& radii = params_ok(mmff_cov_rad_pau_ele_table());
  EXPECT_EQ(radii.atomic_number, (std::vector<std::uint8_t>{1, 3, 6, 7, 8, 9, 11, 12, 14, 15, 16, 17,
                                                             19, 20, 29, 30, 35, 53}));
  const MmffHerschbachLaurieTable& badger = params_ok(mmff_herschbach_laurie_table());
  // Six rows give 6 * 7 / 2 = 21 unordered pairs. The loop below demands i <= j and strictly
  // rising (i, j), so no pair is repeated or stored again in reverse, as (3, 2) beside (2, 3).
  ASSERT_EQ(badger.params.size(), 21u);
  for (std::size_t r = 1; r < badger.i.size(); ++r) {
    EXPECT_LE(badger.i[r], badger.j[r]);
    EXPECT_LT(std::pair(badger.i[r - 1], badger.j[r - 1]), std::pair(badger.i[r], badger.j[r]));
  }
}

// Merck made the reference constants that its bond default-rule text marks
// E94 with Badger's rule, so the rule and the embedded parameters give them
// back at their reference lengths (within a tenth; the rows fitted to ab
// initio data, C94, are left out).
TEST(MmffParams, BadgerParametersGiveBackTheRuleMadeReferenceConstants) {
  const char* root = std::getenv("TARVEX_SOURCE_DIR");
  std::ifstream in(std::filesystem::path(root != nullptr ? root : ".") / "data/mmff94/mmffbndk.par");
  ASSERT_TRUE(in.good());
  const MmffHerschbachLaurieTable& badger = params_ok(mmff_herschbach_laurie_table());
  // Maps an atomic number to its row of the periodic table, cut at the noble gases: 1 gives 1, 6
  // gives 2, 17 gives 3 and 53 gives 5. Everything past 36 counts as row 5.
  const auto row = [](int z) { return z <= 2 ? 1 : z <= 10 ? 2 : z <= 18 ? 3 : z <= 36 ? 4 : 5; };
  std::size_t compared = 0;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '*') continue;
    std::istringstream fields(line);
    int zi = 0, zj = 0;
    double r0 = 0.0, kb = 0.0;
    std::string origin;
    ASSERT_TRUE(fields >> zi >> zj >> r0 >> kb >> origin) << line;
    if (origin != "E94") continue;
    // The table stores the smaller row first. For elements 17 and 6 the rows are 3 and 2, so the
    // key is (2, 3).
    const int low = std::min(row(zi), row(zj));
    const int high = std::max(row(zi), row(zj));
    std::size_t p = 0;
    while (p < badger.i.size() && (badger.i[p] != low || badger.j[p] != high)) ++p;
    ASSERT_LT(p, badger.i.size()) << zi << "-" << zj;
    const double a = badger.params[p].a_ij;
    const double d = badger.params[p].d_ij;
    // The rule is kb = ((a - d) / (r0 - d))^3. Dividing by the tabulated kb makes the tolerance
    // relative, so weak and stiff bonds are held alike: a ratio of 1.08 passes and 1.12 fails.
    EXPECT_NEAR(std::pow((a - d) / (r0 - d), 3.0) / kb, 1.0, 0.1) << zi << "-" << zj;
    ++compared;
  }
  // Guards the filter as well: if no line carried the expected origin, the loop would compare
  // nothing and still pass.
  EXPECT_EQ(compared, 42u);
}

TEST(MmffParams, TypeIndexedLookups) {
  const MmffDefTable& def = params_ok(mmff_def_table());
  for (std::uint32_t type : {0u, 83u, 84u, 85u, 86u, 100u}) EXPECT_EQ(def.find(type), nullptr);
  ASSERT_NE(def.find(87), nullptr);
  EXPECT_EQ(*def.find(87), (std::array<std::uint8_t, 4>{87, 87, 87, 87}));
  for (std::uint32_t type = 1; type <= 99; ++type) {
    if (type >= 83 && type <= 86) continue;
    ASSERT_NE(def.find(type), nullptr) << type;
    EXPECT_EQ((*def.find(type))[0], type);
  }
  const MmffPropTable& prop = *mmff_prop_table();
  EXPECT_EQ(prop.find(83), nullptr);
  ASSERT_NE(prop.find(87), nullptr);
  EXPECT_EQ(prop.find(1)->aspec, 6);
  EXPECT_EQ(prop.find(1)->crd, 4);
  EXPECT_EQ(params_ok(mmff_pbci_table()).find(99), nullptr);
  EXPECT_NE(mmff_pbci_table()->find(98), nullptr);

  const MmffBndkTable& bndk = *mmff_bndk_table();
  bool found = false;
  for (std::size_t r = 0; r < bndk.params.size(); ++r) {
    if (bndk.species_i[r] == 1 && bndk.species_j[r] == 6) {
      EXPECT_DOUBLE_EQ(bndk.params[r].kb, 5.15);
      EXPECT_DOUBLE_EQ(bndk.params[r].r0, 1.084);
      found = true;
    }
  }
  EXPECT_TRUE(found);

  const auto& vdw = mmff_vdw_table();
  ASSERT_TRUE(vdw.has_value());
  EXPECT_EQ(vdw->params.size(), 95u);
  EXPECT_DOUBLE_EQ(vdw->constants.power, 0.25);
  EXPECT_DOUBLE_EQ(vdw->constants.beta, 12.0);
  for (const MmffVdw& row : vdw->params) {
    // r_star must equal a_i times the fourth root of alpha_i: a_i = 3 and alpha_i = 16 give 3 * 2
    // = 6. The exponent is the constants.power value checked above.
    EXPECT_DOUBLE_EQ(row.r_star, row.a_i * std::pow(row.alpha_i, 0.25));
    EXPECT_TRUE(row.da == '-' || row.da == 'A' || row.da == 'D');
  }
}

TEST(MmffParams, KeyColumnsKeepThePublishedOrder) {
  const MmffAngleTable& angle = *mmff_angle_table();
  for (std::size_t r = 1; r < angle.params.size(); ++r) {
    // Tuples compare from left to right, so j ranks first and type_index only breaks ties: (2, 1,
    // 1, 0) comes before (2, 1, 2, 0), and both before (3, 1, 1, 0). Strict order also rules out
    // duplicate keys.
    const auto key = [&](std::size_t x) {
      return std::tuple(angle.j[x], angle.i[x], angle.k[x], angle.type_index[x]);
    };
    EXPECT_LT(key(r - 1), key(r)) << r;
    EXPECT_LE(angle.i[r], angle.k[r]);
  }
  const MmffOopTable& oop = *mmff_oop_table(MmffVariant::Mmff94);
  for (std::size_t r = 1; r < oop.koop.size(); ++r) {
    EXPECT_LT(std::tuple(oop.j[r - 1], oop.i[r - 1], oop.k[r - 1], oop.l[r - 1]),
              std::tuple(oop.j[r], oop.i[r], oop.k[r], oop.l[r]));
  }
}

TEST(MmffParams, ParseErrors) {
  const struct {
    std::string text;
    std::string message;
  } tor_cases[] = {
      {"* c\r\n* c\r\n0\t1\t1\t1\t1\t0.1\t0.2\t0.3\r\n\r\n",
       "MMFF Tor parse error at physical line 4 token 0: empty processed line"},
      {"\r\n", "MMFF Tor parse error at physical line 1 token 0: empty processed line"},
      {"0\t1\t1\t1\t1\t0.1\t0.2\r\n",
       "MMFF Tor parse error at physical line 1 token 7: missing token"},
      {"*1\r\n*2\r\n0\t1\t1\t1\t1\t0.3x\t0.2\t0.3\r\n",
       "MMFF Tor parse error at physical line 3 token 5: invalid floating point number 0.3x"},
      {"+\t1\t1\t1\t1\t0\t0\t0\r\n",
       "MMFF Tor parse error at physical line 1 token 0: invalid unsigned integer +"},
      {"0\t1.5\t1\t1\t1\t0\t0\t0\r\n",
       "MMFF Tor parse error at physical line 1 token 1: invalid unsigned integer 1.5"},
      {"0\t1\t4294967296\t1\t1\t0\t0\t0\r\n",
       "MMFF Tor parse error at physical line 1 token 2: invalid unsigned integer 4294967296"},
      {"0\t1\t1\t1\t1\t1e999\t0\t0\r\n",
       "MMFF Tor parse error at physical line 1 token 5: invalid floating point number 1e999"},
  };
  for (const auto& c : tor_cases) {
    auto parsed = parse_mmff_tor_table(c.text);
    ASSERT_FALSE(parsed.has_value()) << c.text;
    EXPECT_EQ(parsed.error().message(), c.message);
    EXPECT_EQ(parsed.error().source(), nullptr);
  }
  EXPECT_EQ(parse_mmff_pbci_table("0\r\n").error().message(),
            "MMFF PBCI parse error at physical line 1 token 1: missing token");
  EXPECT_EQ(parse_mmff_def_table("CR\r\n").error().message(),
            "MMFF Def parse error at physical line 1 token 1: missing token");
  EXPECT_EQ(parse_mmff_bndk_table("1\r\n").error().message(),
            "MMFF Bndk parse error at physical line 1 token 1: missing token");
  auto vdw = parse_mmff_vdw_table("* only comments\r\n");
  ASSERT_FALSE(vdw.has_value());
  EXPECT_EQ(vdw.error().message(), "MMFF VdW source has no processed constants record");
  // The first record holds the constants and parses; the second fills tokens 0 to 4 and lacks
  // token 5. Unlike the plain parse errors above, this one is wrapped, so it has a source.
  auto vdw_bad = parse_mmff_vdw_table("0.25\t0.2\t12.\t0.8\t0.5\r\n1\t1\t2\t3\t4\r\n");
  ASSERT_FALSE(vdw_bad.has_value());
  EXPECT_EQ(vdw_bad.error().message(), "MMFF VdW parse error at physical line 2 token 5: missing token");
  EXPECT_NE(vdw_bad.error().source(), nullptr);
}

TEST(MmffParams, TextFormEdges) {
  // The last line without LF is never read; consecutive TABs are one break;
  // later fields are ignored; 12. and signs read as numbers.
  auto parsed = parse_mmff_oop_table("1\t\t2\t3\t4\t12.\tC94\tx\r\n5\t6\t7\t8\tnot read");
  ASSERT_TRUE(parsed.has_value()) << parsed.error().message();
  // The unterminated line has text where koop needs a number, so reading it would give an error,
  // not a second row. One row in the result shows that it was dropped.
  ASSERT_EQ(parsed->koop.size(), 1u);
  EXPECT_EQ(parsed->j[0], 2);
  EXPECT_EQ(parsed->koop[0], 12.0);
  auto negative = parse_mmff_oop_table("-1\t2\t3\t4\t-0.5\n");
  ASSERT_TRUE(negative.has_value());
  EXPECT_EQ(negative->i[0], 255);  // two's complement in 8 bits
  auto vdw = parse_mmff_vdw_table("0.25\t0.2\t12.\t0.8\t0.5\r\n");
  ASSERT_TRUE(vdw.has_value());
  EXPECT_TRUE(vdw->params.empty());
  auto dfsb = parse_mmff_dfsb_table("0\t1\t0\t0.1\t0.2\r\n0\t1\t0\t0.3\t0.4\r\n");
  ASSERT_TRUE(dfsb.has_value());
  ASSERT_NE(dfsb->find(0, 1, 0), nullptr);
  // Both rows have the key (0, 1, 0); the lookup gives the value of the later one, 0.3 and not
  // 0.1.
  EXPECT_EQ(dfsb->find(0, 1, 0)->kba_ijk, 0.3);

  // Underflow and overflow are treated differently: 1e-400 reads as 0, while 1e999 is among the
  // refused texts below. Infinity has to be spelt out.
  const struct {
    const char* text;
    double value;
  } floats[] = {{"12.", 12.0}, {"-0.02", -0.02}, {"+1e3", 1000.0}, {".5", 0.5},
                {"1e-400", 0.0}, {"INF", INFINITY}, {"-Infinity", -INFINITY}};
  for (const auto& f : floats) {
    ASSERT_TRUE(parse_param_float(f.text).has_value()) << f.text;
    EXPECT_EQ(*parse_param_float(f.text), f.value) << f.text;
  }
  for (const char* nan_text : {"nan", "-NaN", "nan(anything here)"}) {
    ASSERT_TRUE(parse_param_float(nan_text).has_value()) << nan_text;
    EXPECT_TRUE(std::isnan(*parse_param_float(nan_text)));
  }
  for (const char* bad : {"", "+", "-", "1e999", "0x10", "1,5", "+-1", "nan(", "e5", "."}) {
    EXPECT_FALSE(parse_param_float(bad).has_value()) << bad;
  }
}

TEST(MmffParams, CellsFillOnceAcrossThreads) {
  std::vector<const MmffParsed<MmffAngleTable>*> seen(4, nullptr);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < seen.size(); ++t) {
    // t is captured by value because the loop changes it while threads run. Each thread writes its
    // own element, so seen needs no lock.
    threads.emplace_back([&seen, t] { seen[t] = &mmff_angle_table(); });
  }
  for (auto& thread : threads) thread.join();
  // Read only after the joins. Equal addresses mean that the threads share one result, and the
  // comparison after the loop rules out that the entries are still null.
  for (const auto* cell : seen) EXPECT_EQ(cell, seen.front());
  EXPECT_EQ(&mmff_angle_table(), seen.front());
  EXPECT_NE(static_cast<const void*>(&mmff_tor_table(MmffVariant::Mmff94)),
            static_cast<const void*>(&mmff_tor_table(MmffVariant::Mmff94s)));
  EXPECT_EQ(mmff_variant_from_text("MMFF94s"), MmffVariant::Mmff94s);
  EXPECT_EQ(mmff_variant_from_text("MMFF94"), MmffVariant::Mmff94);
  // Only the two exact texts name a variant: a typo names none.
  for (const char* typo : {"mmff94s", "MMFF95", "MMFF94S", "MMFF94 ", "mmff_94s", ""}) {
    EXPECT_EQ(mmff_variant_from_text(typo), std::nullopt) << typo;
  }
}

}  // namespace
}  // namespace tarvex::forcefield
