/*
 * Checks the UFF parameter table: the values and labels of the built-in one, its sharing between
 * threads, and the parser for its tab-separated text form. Angles are written in degrees and
 * stored in radians, and lookups go by exact label.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

#include "forcefield/forcefield.hpp"

namespace tarvex::forcefield {
namespace {

TEST(UffParameters, BuiltInTable) {
  auto table = uff_parameter_table();
  ASSERT_TRUE(table.has_value()) << table.error().message();
  EXPECT_EQ((*table)->rows.size(), 127u);
  const UffAtomParams* carbon = (*table)->find("C_3");
  ASSERT_NE(carbon, nullptr);
  // The comparison is exact, so the angle is written as degrees times pi, then divided by 180;
  // another order of operations could round differently. Here 109.47 degrees becomes about 1.9106.
  EXPECT_EQ(*carbon, (UffAtomParams{0.757, 109.47 * 3.141592653589793 / 180.0, 3.851, 0.105, 12.73,
                                    1.912, 2.119, 2.0, 5.343, 5.063, 0.759}));
  EXPECT_DOUBLE_EQ(carbon->theta0, 1.9106119321581925);
  EXPECT_DOUBLE_EQ((*table)->find("H_")->theta0, std::numbers::pi);
  EXPECT_DOUBLE_EQ((*table)->find("He4+4")->theta0, std::numbers::pi / 2);
  // The first and last rows, and the labels no typing rule produces.
  EXPECT_EQ((*table)->find("Lw6+3")->x1, 3.236);
  for (const char* kept : {"H_b", "O_3_z", "P_3+q"}) EXPECT_NE((*table)->find(kept), nullptr) << kept;
  // Lookup is case-sensitive and takes no prefixes: `C` does not find `C_3`. An unknown label
  // yields a null pointer.
  for (const char* absent : {"Pb3+2", "C", "c_3", ""}) EXPECT_EQ((*table)->find(absent), nullptr) << absent;
}

TEST(UffParameters, ThreadsShareOneTable) {
  // Sized before the threads start, so each writes its own slot without a lock and no reallocation
  // moves the slots. A failed load leaves null.
  std::vector<const UffParameterTable*> seen(8, nullptr);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < seen.size(); ++t) {
    threads.emplace_back([&seen, t] {
      auto table = uff_parameter_table();
      if (table) seen[t] = table->get();
    });
  }
  // All threads must be joined before the slots are read.
  for (std::thread& thread : threads) thread.join();
  for (const UffParameterTable* table : seen) {
    EXPECT_NE(table, nullptr);
    EXPECT_EQ(table, seen.front());
  }
}

TEST(UffParameters, TextsOfTheTableForm) {
  const std::string header = "#Atom\tr1\ttheta0\n";
  const std::string row = "C_3\t0.757\t109.47\t3.851\t0.105\t12.73\t1.912\t2.119\t2\t5.343\t5.063\t0.759";
  const struct {
    std::string text;
    std::string message;
  } failures[] = {
      {header + "\t\t\t\r\n", "malformed UFF parameter line 2: found 0 tokens before the required field"},
      {header + "X_\t1\t2\t3\n", "malformed UFF parameter line 2: found 4 tokens before the required field"},
      {header + "X_\t1\tabc\t3\t4\t5\t6\t7\t8\t9\t10\t11\n",
       "invalid UFF parameter float at line 2, column theta0: abc"},
      {header + "X_\t1\t2\t3\t4\t5\t6\t7\t8\t9\t10\t1.1.1\n",
       "invalid UFF parameter float at line 2, column GMP_Radius: 1.1.1"},
      {header + row + "\r\n\r\n" + row + "\r\n", "empty UFF parameter line 3"},
  };
  for (const auto& f : failures) {
    auto parsed = parse_uff_parameter_text(f.text);
    ASSERT_FALSE(parsed.has_value()) << f.text;
    EXPECT_EQ(parsed.error().message(), f.message);
  }
  // Runs of TABs, extra tokens, a repeated label (the last wins) and an
  // unterminated last line (not read).
  auto parsed = parse_uff_parameter_text(header + "\t" + row + "\t\textra\r\n" +
                                         "C_3\t1\t90\t3\t4\t5\t6\t7\t8\t9\t10\t11\n" + "N_3\t1");
  ASSERT_TRUE(parsed.has_value()) << parsed.error().message();
  // Two full C_3 lines collapse into one row holding the later values: r1 is 1 and 90 degrees
  // becomes pi / 2. The unterminated N_3 line adds nothing.
  ASSERT_EQ(parsed->rows.size(), 1u);
  EXPECT_EQ(parsed->find("C_3")->r1, 1.0);
  EXPECT_DOUBLE_EQ(parsed->find("C_3")->theta0, std::numbers::pi / 2);
}

}  // namespace
}  // namespace tarvex::forcefield
