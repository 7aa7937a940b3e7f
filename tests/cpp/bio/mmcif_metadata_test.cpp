/*
 * Checks the metadata that read_mmcif_text collects beside the atoms: resolution, refinement, TLS
 * groups, experiments, crystals and software. The first test reads one real entry from mmCIF and
 * from PDB and compares the two. The second feeds in one long hand-written block whose tables
 * refer to each other by id, with some ids that lead nowhere. It ends with small blocks that must
 * fail with a given message or still read.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>

#include "bio/bio.hpp"
#include "test_paths.hpp"

namespace tarvex::bio {
namespace {

std::string metadata_entry_text(const std::string& name) {
  std::ifstream in(testing::data_file("structures/" + name), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The entry's resolution, refinement statistics, experiment and diffraction
// set-up read from mmCIF agree with its PDB file's REMARK records.
TEST(MmcifMetadata, EntryAgreesWithItsPdbFile) {
  const auto cif = read_mmcif_text(metadata_entry_text("1A8O.cif"));
  ASSERT_TRUE(cif.has_value()) << cif.error().message();
  const auto pdb = read_pdb(metadata_entry_text("1A8O.pdb"), "1A8O.pdb");
  ASSERT_TRUE(pdb.has_value());
  const BioMetadata& c = cif->metadata();
  const BioMetadata& p = pdb->metadata();
  EXPECT_EQ(cif->source_state().resolution, pdb->source_state().resolution);
  // Rules out that both readers agree merely on an unset value.
  EXPECT_GT(cif->source_state().resolution, 0);
  ASSERT_EQ(c.refinement.size(), 1u);
  ASSERT_FALSE(p.refinement.empty());
  EXPECT_EQ(c.refinement[0].basic.resolution_high, p.refinement[0].basic.resolution_high);
  EXPECT_EQ(c.refinement[0].basic.r_work, p.refinement[0].basic.r_work);
  ASSERT_EQ(c.experiments.size(), 1u);
  EXPECT_EQ(c.experiments[0].method, "X-RAY DIFFRACTION");
  EXPECT_EQ(c.experiments[0].number_of_crystals, 1);
  ASSERT_FALSE(p.experiments.empty());
  EXPECT_EQ(c.experiments[0].reflections.resolution_high, p.experiments[0].reflections.resolution_high);
  ASSERT_EQ(c.crystals.size(), 1u);
  ASSERT_EQ(c.crystals[0].diffractions.size(), 1u);
  const BioDiffractionInfo& d = c.crystals[0].diffractions[0];
  // Literal values, because agreement with the PDB file alone would also pass if both sides were
  // empty.
  EXPECT_EQ(d.temperature, 100);
  EXPECT_EQ(d.detector, "IMAGE PLATE");
  EXPECT_EQ(d.detector_make, "MARRESEARCH");
  EXPECT_EQ(d.optics, "COLLIMATOR");
  EXPECT_EQ(d.mono_or_laue, 'M');
  EXPECT_EQ(d.monochromator, "SI(111)");
  EXPECT_EQ(d.beamline, "BL1-5");
  ASSERT_FALSE(p.crystals.empty());
  ASSERT_FALSE(p.crystals[0].diffractions.empty());
  EXPECT_EQ(d.temperature, p.crystals[0].diffractions[0].temperature);
  EXPECT_EQ(d.synchrotron, p.crystals[0].diffractions[0].synchrotron);
  ASSERT_FALSE(c.software.empty());
  // The PDB remarks list the same programs in another order and by the
  // step they served there.
  const auto names = [](const std::vector<BioSoftwareItem>& items) {
    // Sorted copies, so the comparison ignores order but still notices a program listed twice.
    std::vector<std::string> out;
    for (const BioSoftwareItem& item : items) out.push_back(item.name);
    std::sort(out.begin(), out.end());
    return out;
  };
  EXPECT_EQ(names(c.software), names(p.software));
  EXPECT_EQ(c.software[0].name, "DENZO");
  EXPECT_EQ(c.software[0].classification, BioSoftwareClassification::DataCollection);
}

TEST(MmcifMetadata, RefinementTlsExperimentsAndSoftware) {
  // Ids decide where a row goes. TLS group ' 12a' names refinement NEUTRON, and its selection
  // repeats that id as written. Selection 9, crystal 7 and reflection id 3 match nothing and leave
  // no trace in the result. The TLS values count up from 1, so a swapped column shows as a wrong
  // number.
  const auto read = read_mmcif_text(
      "data_t\nloop_\n_refine.pdbx_refine_id\n_refine.ls_d_res_high\n_refine.ls_number_reflns_obs\n"
      "_refine.ls_R_factor_R_free\n'X-RAY DIFFRACTION' 2.5 100 0.25\nNEUTRON 1.8 ? letters\n"
      "loop_\n_pdbx_refine_tls.id\n_pdbx_refine_tls.pdbx_refine_id\n"
      "_pdbx_refine_tls.T[1][1]\n_pdbx_refine_tls.T[2][2]\n_pdbx_refine_tls.T[3][3]\n_pdbx_refine_tls.T[1][2]\n"
      "_pdbx_refine_tls.T[1][3]\n_pdbx_refine_tls.T[2][3]\n_pdbx_refine_tls.L[1][1]\n_pdbx_refine_tls.L[2][2]\n"
      "_pdbx_refine_tls.L[3][3]\n_pdbx_refine_tls.L[1][2]\n_pdbx_refine_tls.L[1][3]\n_pdbx_refine_tls.L[2][3]\n"
      "_pdbx_refine_tls.S[1][1]\n_pdbx_refine_tls.S[1][2]\n_pdbx_refine_tls.S[1][3]\n_pdbx_refine_tls.S[2][1]\n"
      "_pdbx_refine_tls.S[2][2]\n_pdbx_refine_tls.S[2][3]\n_pdbx_refine_tls.S[3][1]\n_pdbx_refine_tls.S[3][2]\n"
      "_pdbx_refine_tls.S[3][3]\n_pdbx_refine_tls.origin_x\n_pdbx_refine_tls.origin_y\n_pdbx_refine_tls.origin_z\n"
      "' 12a' NEUTRON 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 1.5 2.5 ?\n"
      "70000 OTHER 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n"
      "loop_\n_pdbx_refine_tls_group.refine_tls_id\n_pdbx_refine_tls_group.beg_auth_asym_id\n"
      "_pdbx_refine_tls_group.beg_auth_seq_id\n_pdbx_refine_tls_group.end_auth_seq_id\n"
      "_pdbx_refine_tls_group.selection_details\n' 12a' A 5 20A 'chain A'\n9 B 1 2 ?\n70000 ? ? ? ?\n"
      "_exptl.method 'X-RAY DIFFRACTION'\n_exptl.crystals_number 2\n"
      "_exptl_crystal.id 1\n_exptl_crystal.description ?\n"
      "loop_\n_diffrn.id\n_diffrn.crystal_id\n_diffrn.ambient_temp\nd1 1 100\nd2 7 90\n"
      "_diffrn_radiation.diffrn_id d1\n_diffrn_radiation.pdbx_monochromatic_or_laue_m_l M\n"
      "_diffrn_source.diffrn_id d2\n_diffrn_source.source SYNCHROTRON\n"
      "loop_\n_reflns.pdbx_diffrn_id\n_reflns.number_obs\n_reflns.d_resolution_high\n1,,2 5000 x\n3 1 1\n"
      "loop_\n_software.name\n_software.classification\n_software.version\nREFMAC REFINEMENT .\n"
      "XDS 'refinement program' 1.0\n");
  ASSERT_TRUE(read.has_value()) << read.error().message();
  const BioMetadata& m = read->metadata();
  // The rows give 2.5 and 1.8; the entry takes the lower.
  EXPECT_EQ(read->source_state().resolution, 1.8);
  ASSERT_EQ(m.refinement.size(), 2u);
  EXPECT_EQ(m.refinement[0].basic.reflection_count, 100);
  EXPECT_EQ(m.refinement[0].basic.r_free, 0.25);
  // Absence differs by type: a null count is -1, while a real number that is null, unreadable
  // (letters) or without a column is NaN.
  EXPECT_EQ(m.refinement[1].basic.reflection_count, -1);
  EXPECT_TRUE(std::isnan(m.refinement[1].basic.r_free));
  EXPECT_TRUE(std::isnan(m.refinement[1].basic.resolution_low));
  // The TLS group of refinement NEUTRON; the one naming OTHER goes to the first.
  ASSERT_EQ(m.refinement[1].tls_groups.size(), 1u);
  const BioTlsGroup& group = m.refinement[1].tls_groups[0];
  // ' 12a' reads as 12: the leading blank is skipped and the trailing letter ignored.
  EXPECT_EQ(group.num_id, 12);
  // Tensor order is 11, 22, 33, 12, 13, 23, as the columns were listed. T takes 1 to 6, L 7 to 12
  // and S 13 to 21 row by row, so S[2][1], stored at [1][0], is 16.
  EXPECT_EQ(group.t, (std::array<double, 6>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(group.s[1][0], 16);
  EXPECT_EQ(group.origin[1], 2.5);
  EXPECT_TRUE(std::isnan(group.origin[2]));
  ASSERT_EQ(group.selections.size(), 1u);
  EXPECT_EQ(group.selections[0].chain, "A");
  EXPECT_EQ(group.selections[0].res_begin, (PdbSeqId{5, std::nullopt}));
  // 20A splits into number 20 and insertion code A.
  EXPECT_EQ(group.selections[0].res_end, (PdbSeqId{20, std::uint8_t{'A'}}));
  EXPECT_EQ(group.selections[0].details, "chain A");
  ASSERT_EQ(m.refinement[0].tls_groups.size(), 1u);
  // 70000 is cut to sixteen bits: 70000 - 65536 = 4464. Its selection of nulls is still kept, with
  // an empty chain.
  EXPECT_EQ(m.refinement[0].tls_groups[0].num_id, 4464);
  EXPECT_EQ(m.refinement[0].tls_groups[0].selections[0].chain, "");
  ASSERT_EQ(m.experiments.size(), 1u);
  EXPECT_EQ(m.experiments[0].number_of_crystals, 2);
  // `1,,2` is split at each comma, and the empty part in the middle stays.
  EXPECT_EQ(m.experiments[0].diffraction_ids, (std::vector<std::string>{"1", "", "2"}));
  EXPECT_EQ(m.experiments[0].unique_reflections, 5000);
  EXPECT_TRUE(std::isnan(m.experiments[0].reflections.resolution_high));
  ASSERT_EQ(m.crystals.size(), 1u);
  EXPECT_EQ(m.crystals[0].description, "");
  // Diffraction d2 belongs to crystal 7, which is not listed, so d1 stands alone; d2's SYNCHROTRON
  // source must not turn up on it.
  ASSERT_EQ(m.crystals[0].diffractions.size(), 1u);
  // 77 is the character code of M.
  EXPECT_EQ(m.crystals[0].diffractions[0].mono_or_laue, 77);
  EXPECT_EQ(m.crystals[0].diffractions[0].source, "");
  ASSERT_EQ(m.software.size(), 2u);
  EXPECT_EQ(m.software[0].classification, BioSoftwareClassification::Refinement);
  EXPECT_EQ(m.software[0].version, "");
  // The whole text has to match a known class; 'refinement program' merely contains one.
  EXPECT_EQ(m.software[1].classification, BioSoftwareClassification::Unspecified);

  // Counts are strict where TLS ids are lenient: 1e5, two and 12x all fail, each under the name of
  // its own metadata part. An empty message marks a body that must read, here a TLS selection with
  // no TLS table to join.
  const std::pair<std::string_view, std::string_view> faults[] = {
      {"_refine.pdbx_refine_id X\n_refine.ls_number_reflns_obs 1e5\n", "mmCIF refinement metadata failed: "},
      {"_exptl.method X\n_exptl.crystals_number two\n", "mmCIF experimental metadata failed: "},
      {"_exptl.method X\n_reflns.pdbx_diffrn_id 1\n_reflns.number_obs 12x\n", "mmCIF reflection metadata failed: "},
      {"_refine.pdbx_refine_id X\n_pdbx_refine_tls_group.refine_tls_id 1\n", ""},
  };
  for (const auto& [body, message] : faults) {
    const auto failed = read_mmcif_text("data_t\n" + std::string(body));
    if (message.empty()) {
      EXPECT_TRUE(failed.has_value()) << body;
      continue;
    }
    ASSERT_FALSE(failed.has_value()) << body;
    EXPECT_TRUE(failed.error().message().starts_with(message)) << failed.error().message();
  }
  // A refinement resolution of 0 counts as not given, so the reconstruction's 3.2 is used.
  const auto em = read_mmcif_text("data_t\n_refine.pdbx_refine_id X\n_refine.ls_d_res_high 0\n"
                                  "_em_3d_reconstruction.resolution 3.2\n");
  EXPECT_EQ(em->source_state().resolution, 3.2);
  // With a null there and no refinement, the resolution is NaN rather than 0.
  const auto em_null = read_mmcif_text("data_t\n_em_3d_reconstruction.resolution ?\n");
  EXPECT_TRUE(std::isnan(em_null->source_state().resolution));
}

}  // namespace
}  // namespace tarvex::bio
