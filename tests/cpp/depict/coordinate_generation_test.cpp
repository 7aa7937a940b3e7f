// compute_2d_coords end to end: the driver's options, orientation and
// packing, bad input, stereo in the drawing, and the drug set.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <thread>

#include "../smiles/read_data_file.hpp"
#include "base/interrupt.hpp"
#include "core/canon/ranking.hpp"
#include "core/stereo/chirality_wedges.hpp"
#include "smiles/write.hpp"
#include "depict/coordinate_generation.hpp"
#include "depict_fixtures.hpp"
#include "layout_quality.hpp"

namespace tarvex::depict {
namespace {

using testing::Points;

#ifdef __SANITIZE_ADDRESS__
constexpr std::size_t kSampleStride = 97;
#else
constexpr std::size_t kSampleStride = 13;
#endif

Points layout(const testing::Graph& graph, const Coordinate2DParams& params = {}) {
  auto conformer = compute_2d_coords(graph.topology, graph.properties, params);
  EXPECT_TRUE(conformer.has_value()) << conformer.error().message();
  if (!conformer) return {};
  EXPECT_EQ(conformer->id, 0u);
  EXPECT_TRUE(conformer->props.empty());
  return conformer->coordinates;
}

double distance(const Points& points, std::uint64_t a, std::uint64_t b) {
  return std::hypot(points[a][0] - points[b][0], points[a][1] - points[b][1]);
}

TEST(Compute2DCoords, EmptyMoleculeAndMapKeys) {
  auto empty = testing::graph_of({});
  EXPECT_TRUE(layout(*empty).empty());
  Coordinate2DParams params;
  params.coordinate_map = {{0, {1, 1}}};
  auto rejected = compute_2d_coords(empty->topology, empty->properties, params);
  ASSERT_FALSE(rejected.has_value());
  EXPECT_EQ(rejected.error().message(), "fragment layout failed: atom 0 is out of range for 0 atoms");

  auto ethanol = testing::smiles("CCO");
  params.coordinate_map = {{3, {0, 0}}};
  EXPECT_EQ(compute_2d_coords(ethanol->topology, ethanol->properties, params).error().message(),
            "fragment layout failed: atom 3 is out of range for 3 atoms");
}

TEST(Compute2DCoords, OptionsThatChangeNothing) {
  auto graph = testing::smiles("CC(C)Cc1ccc(cc1)[C@@H](C)C(O)=O");
  const Points plain = layout(*graph);
  Coordinate2DParams params;
  params.clear_existing_2d = false;
  params.force_orvane = true;
  EXPECT_EQ(layout(*graph, params), plain);
  // Sampling needs both numbers; either alone is the deterministic repair.
  params = {};
  params.samples = 5;
  EXPECT_EQ(layout(*graph, params), plain);
  params.samples = 0;
  params.flips_per_sample = 5;
  EXPECT_EQ(layout(*graph, params), plain);
}

TEST(Compute2DCoords, StereochemDoneSkipsPerception) {
  // A molecule read from SMILES has its stereo done; dropping the flag makes
  // the layout perceive it again on its working copy, with the same result
  // for a molecule whose stereo is already complete.
  auto graph = testing::smiles("C[C@H](N)C(=O)O");
  ASSERT_NE(graph->properties.prop("_StereochemDone"), nullptr);
  const Points done = layout(*graph);
  graph->properties.props.remove("_StereochemDone");
  EXPECT_EQ(layout(*graph), done);
}

TEST(Compute2DCoords, CanonicalOrientationAndOneEntryMap) {
  auto graph = testing::smiles("CCCCCCCC");
  Coordinate2DParams params;
  params.canonical_orientation = true;
  const Points oriented = layout(*graph, params);
  double cx = 0, cy = 0, sxx = 0, syy = 0, sxy = 0;
  for (const auto& p : oriented) {
    cx += p[0];
    cy += p[1];
  }
  cx /= oriented.size();
  cy /= oriented.size();
  for (const auto& p : oriented) {
    sxx += (p[0] - cx) * (p[0] - cx);
    syy += (p[1] - cy) * (p[1] - cy);
    sxy += (p[0] - cx) * (p[1] - cy);
  }
  EXPECT_NEAR(cx, 0, 1e-9);
  EXPECT_NEAR(cy, 0, 1e-9);
  EXPECT_NEAR(sxy, 0, 1e-6);  // principal axes on x and y
  EXPECT_GT(sxx, syy);       // the long axis along x
  // A one-entry map moves the whole layout onto its point, and suppresses
  // the orientation.
  params.coordinate_map = {{5, {10, 10}}};
  const Points moved = layout(*graph, params);
  EXPECT_NEAR(moved[5][0], 10, 1e-12);
  EXPECT_NEAR(moved[5][1], 10, 1e-12);
  const Points plain = layout(*graph);
  EXPECT_NEAR(distance(moved, 0, 7), distance(plain, 0, 7), 1e-9);
}

TEST(Compute2DCoords, CallerFixedAtomsStayPut) {
  auto graph = testing::smiles("c1ccccc1OCCN");
  Coordinate2DParams params;
  params.coordinate_map = {{6, {3, 4}}, {7, {4.5, 4}}, {9, {6, 6}}};
  const Points points = layout(*graph, params);
  for (const auto& [atom, point] : params.coordinate_map) {
    EXPECT_NEAR(points[atom][0], point.x, 1e-12);
    EXPECT_NEAR(points[atom][1], point.y, 1e-12);
  }
}

TEST(Compute2DCoords, FragmentsArePackedApart) {
  // A salt: the pieces never overlap, with at least the packing gap between
  // their boxes.
  auto graph = testing::smiles("CCCCCCCCCCCC(=O)[O-].[Na+].[Na+].OCC[N+](C)(C)C");
  const Points points = layout(*graph);
  const auto quality = testing::evaluate_layout(graph->topology, points);
  EXPECT_FALSE(quality.close_contact);
  EXPECT_FALSE(quality.crossing);
  const std::uint64_t na1 = 14;
  const std::uint64_t na2 = 15;
  ASSERT_EQ(graph->topology.atoms[na1].atomic_number, 11);
  EXPECT_GE(distance(points, na1, na2), 1.0 - 1e-9);
}

TEST(Compute2DCoords, SameInputSamePicture) {
  auto graph = testing::smiles("CN1C(=O)CN=C(c2ccccc2)c2cc(Cl)ccc21");
  const Points first = layout(*graph);
  EXPECT_EQ(layout(*graph), first);
  // Threads lay out independently.
  std::vector<Points> results(4);
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&, i] {
      results[i] = compute_2d_coords(graph->topology, graph->properties, {})->coordinates;
    });
  }
  for (auto& thread : threads) thread.join();
  for (const Points& result : results) EXPECT_EQ(result, first);
}

// A Ctrl-C fails a layout, small or large, rather than giving one half
// cleaned up; one cut short in the middle of its clean-up leaves nothing
// behind on its thread, whose next layout of the same molecule is the same
// picture as before.
TEST(Compute2DCoords, AnInterruptFailsTheLayoutAndLeavesNothingBehind) {
  const auto rings = [](int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "C1CC(CC)CC1";
    return text;
  };
  // Three atoms, and 800: past the size that takes the handler itself.
  for (const std::string& smiles : {std::string("CCO"), rings(100)}) {
    auto graph = testing::smiles(smiles);
    const InterruptScope scope;
    request_interrupt();
    auto failed = compute_2d_coords(graph->topology, graph->properties, {});
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().message(), "2D coordinate generation was interrupted");
  }
  EXPECT_FALSE(interrupt_requested());
  auto graph = testing::smiles(rings(150));
  std::thread([&] {
    const Points first = layout(*graph);
    for (const int delay_ms : {20, 60, 150}) {
      std::optional<InterruptScope> scope(std::in_place);
      std::thread interrupter([delay_ms] {
        std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
        request_interrupt();
      });
      auto cut = compute_2d_coords(graph->topology, graph->properties, {});
      interrupter.join();
      scope.reset();
      if (!cut) EXPECT_EQ(cut.error().message(), "2D coordinate generation was interrupted");
      EXPECT_EQ(layout(*graph), first) << delay_ms;
    }
  }).join();
}

TEST(Compute2DCoords, BadInputGivesALayoutOrAnError) {
  // A long chain, a crowded metal, a disconnected salt of many ions, an
  // atom with no neighbours among many.
  std::string chain(10000, 'C');
  std::string metal = "[Fe]";
  for (int i = 0; i < 12; ++i) metal += "(C)";
  std::string ions;
  for (int i = 0; i < 500; ++i) ions += i == 0 ? "[Na+]" : ".[Cl-]";
  for (const std::string& smiles : {chain, metal, ions}) {
    auto graph = testing::smiles(smiles);
    auto conformer = compute_2d_coords(graph->topology, graph->properties, {});
    ASSERT_TRUE(conformer.has_value()) << smiles.substr(0, 20) << ": "
                                       << conformer.error().message();
    ASSERT_EQ(conformer->coordinates.size(), graph->topology.atoms.size());
    for (const auto& p : conformer->coordinates) {
      ASSERT_TRUE(std::isfinite(p[0]) && std::isfinite(p[1]));
    }
  }
}

TEST(Compute2DCoords, StereoDoubleBondsKeepTheirConfiguration) {
  for (const char* smiles :
       {"C/C=C/C", "C/C=C\\C", "OC(=O)/C=C\\C(O)=O", "CC/C=C(/C)C(=O)O", "F/C=C/C=C\\Cl",
        "C1CCCCC/C=C\\CCCC1", "C1CCCCC/C=C/CCCCCC1"}) {
    auto graph = testing::smiles(smiles);
    const auto quality = testing::evaluate_layout(graph->topology, layout(*graph));
    EXPECT_GT(quality.stereo_bonds, 0u) << smiles;
    EXPECT_EQ(quality.stereo_bonds_wrong, 0u) << smiles;
  }
}

// Whether two drawings of one molecule (atoms in the same order) are the same
// picture up to rotation, mirroring and the molecule's symmetry: aligned on
// the atoms that have no symmetry partner, every atom of one lies on an atom
// of its symmetry class in the other.
bool same_picture(const Points& a, const Points& b, const std::vector<std::uint64_t>& classes) {
  const std::size_t n = a.size();
  std::map<std::uint64_t, int> members;
  for (const std::uint64_t c : classes) ++members[c];
  std::vector<std::size_t> anchors;
  for (std::size_t i = 0; i < n; ++i) {
    if (members[classes[i]] == 1) anchors.push_back(i);
  }
  if (anchors.size() < 3) {
    anchors.clear();
    for (std::size_t i = 0; i < n; ++i) anchors.push_back(i);
  }
  for (const double flip : {1.0, -1.0}) {
    double ax = 0, ay = 0, bx = 0, by = 0;
    for (const std::size_t i : anchors) {
      ax += a[i][0];
      ay += a[i][1];
      bx += b[i][0];
      by += flip * b[i][1];
    }
    ax /= anchors.size();
    ay /= anchors.size();
    bx /= anchors.size();
    by /= anchors.size();
    double c = 0, s = 0;
    for (const std::size_t i : anchors) {
      const double x1 = a[i][0] - ax, y1 = a[i][1] - ay;
      const double x2 = b[i][0] - bx, y2 = flip * b[i][1] - by;
      c += x1 * x2 + y1 * y2;
      s += y1 * x2 - x1 * y2;
    }
    const double angle = std::atan2(s, c);
    bool all = true;
    for (std::size_t i = 0; i < n && all; ++i) {
      bool found = false;
      for (std::size_t j = 0; j < n && !found; ++j) {
        if (classes[j] != classes[i]) continue;
        const double x2 = b[j][0] - bx, y2 = flip * b[j][1] - by;
        const double x = std::cos(angle) * x2 - std::sin(angle) * y2 + ax;
        const double y = std::sin(angle) * x2 + std::cos(angle) * y2 + ay;
        found = std::hypot(a[i][0] - x, a[i][1] - y) < 1e-6;
      }
      all = found;
    }
    if (all) return true;
  }
  return false;
}

// The drawing of the molecule written again from its last atom, mapped back
// to the original atom order, or nothing when the text does not read back
// as the same atoms.
std::optional<Points> redrawn_from_another_order(const testing::Graph& graph) {
  smiles::SmilesWriteParams write;
  write.canonical = false;
  write.rooted_at_atom = graph.topology.atoms.size() - 1;
  auto written = smiles::write_smiles(graph.topology, graph.properties, nullptr, write);
  if (!written) return std::nullopt;
  auto reread = ops::molecule_from_smiles(written->text, {});
  if (!reread || reread->topology().atoms.size() != graph.topology.atoms.size()) {
    return std::nullopt;
  }
  auto drawn = compute_2d_coords(reread->topology(), reread->properties(), {});
  if (!drawn) return std::nullopt;
  Points back(graph.topology.atoms.size());
  for (std::size_t i = 0; i < written->atom_order.size(); ++i) {
    back[written->atom_order[i]] = drawn->coordinates[i];
  }
  return back;
}

TEST(Compute2DCoords, AnotherAtomOrderGivesTheSamePicture) {
  const auto path = smiles::testing::data_file("drugbank_7236.smi");
  std::vector<std::string> lines = {"CC(C)Cc1ccc(cc1)[C@@H](C)C(O)=O", "OC(=O)c1ccccc1OC(C)=O",
                                    "CN1C(=O)CN=C(c2ccccc2)c2cc(Cl)ccc21",
                                    "C[C@]12CC[C@H]3[C@@H](CCc4cc(O)ccc34)[C@@H]1CC[C@@H]2O"};
  const auto drugs = smiles::testing::read_lines(path);
  for (std::size_t i = 0; i < drugs.size(); i += 4 * kSampleStride) lines.push_back(drugs[i]);
  std::size_t compared = 0;
  std::size_t same = 0;
  for (const std::string& line : lines) {
    auto molecule = ops::molecule_from_smiles(line, {});
    if (!molecule || molecule->topology().atoms.size() < 3) continue;
    auto graph = testing::graph_of(molecule->topology(), molecule->properties());
    auto other = redrawn_from_another_order(*graph);
    if (!other) continue;
    core::CanonRankOptions options;
    options.include_chirality = true;
    options.include_isotopes = true;
    auto classes = core::rank_topology_atoms(graph->topology, options);
    ASSERT_TRUE(classes.has_value());
    ++compared;
    if (same_picture(layout(*graph), *other, *classes)) {
      ++same;
    } else {
      ADD_FAILURE() << "another atom order draws another picture: " << line;
    }
  }
  EXPECT_GE(compared, 4u);
}

// Whether a wedge can carry the centre's tag in any drawing: the
// chirality-from-wedges perception reads no tag at a centre other than
// phosphorus or sulfur with a bond that is not single (a dative bond to a
// metal, for one).
bool wedge_can_show(const model::TopologyBlock& topology, std::uint64_t atom) {
  const auto tag = topology.atoms[atom].body.chiral_tag;
  if (tag != model::ChiralTag::TetrahedralCw && tag != model::ChiralTag::TetrahedralCcw) {
    return false;
  }
  const std::uint8_t element = topology.atoms[atom].atomic_number;
  if (element == 15 || element == 16) return true;
  for (const auto& entry : model::adjacency_neighbors(topology.adjacency, atom)) {
    if (topology.bonds[entry.bond.value].order != model::BondOrder::Single) return false;
  }
  return true;
}

// Wedges chosen by a simple local rule in this test (one bond per centre,
// acyclic where possible, up or down as needed) must give back the
// molecule's chiral tags through the chirality-from-wedges perception: the
// drawing leaves every stereocentre a wedge can show readable.
std::uint64_t unreadable_centres(const model::TopologyBlock& topology, const Points& points) {
  const model::Conformer2D conformer{0, points, {}};
  model::TopologyBlock drawn = topology;
  std::vector<std::uint64_t> centres;
  std::vector<std::uint64_t> wedge_of;
  std::vector<bool> used(drawn.bonds.size(), false);
  for (std::uint64_t atom = 0; atom < drawn.atoms.size(); ++atom) {
    if (!wedge_can_show(drawn, atom)) continue;
    std::optional<std::uint64_t> chosen;
    for (const int pass : {0, 1}) {
      for (const auto& entry : model::adjacency_neighbors(drawn.adjacency, atom)) {
        const auto bond = entry.bond.value;
        if (used[bond] || chosen) continue;
        if (pass == 0 && drawn.atoms[entry.neighbor.value].body.chiral_tag != model::ChiralTag::Unspecified) {
          continue;
        }
        chosen = bond;
      }
    }
    if (!chosen) continue;
    used[*chosen] = true;
    model::Bond& bond = drawn.bonds[*chosen];
    if (bond.begin.value != atom) std::swap(bond.begin, bond.end);
    centres.push_back(atom);
    wedge_of.push_back(*chosen);
  }
  for (auto& bond : drawn.bonds) {
    if (bond.order == model::BondOrder::Single) bond.direction = model::BondDirection::None;
  }
  std::vector<model::ChiralTag> wanted;
  for (const std::uint64_t atom : centres) wanted.push_back(drawn.atoms[atom].body.chiral_tag);
  auto perceive = [&](const std::vector<bool>& dash) {
    model::TopologyBlock copy = drawn;
    for (std::size_t i = 0; i < centres.size(); ++i) {
      copy.bonds[wedge_of[i]].direction =
          dash[i] ? model::BondDirection::BeginDash : model::BondDirection::BeginWedge;
      copy.atoms[centres[i]].body.chiral_tag = model::ChiralTag::Unspecified;
    }
    return core::chiral_tags_from_bond_dirs(std::move(copy), core::AtropisomerCoordinates::two_d(conformer),
                                            true);
  };
  std::vector<bool> dash(centres.size(), false);
  auto first = perceive(dash);
  if (!first) return centres.size();
  for (std::size_t i = 0; i < centres.size(); ++i) {
    dash[i] = first->atoms[centres[i]].body.chiral_tag != wanted[i];
  }
  auto second = perceive(dash);
  if (!second) return centres.size();
  std::uint64_t wrong = 0;
  for (std::size_t i = 0; i < centres.size(); ++i) {
    if (second->atoms[centres[i]].body.chiral_tag != wanted[i]) ++wrong;
  }
  return wrong;
}

TEST(Compute2DCoords, TetrahedralCentresAreReadableFromWedges) {
  for (const char* smiles :
       {"C[C@H](N)C(=O)O", "C[C@@H](N)C(=O)O", "O[C@H]1CC[C@@H](C)CC1",
        "CC(C)[C@@H]1CC[C@@H](C)C[C@H]1O", "C[C@]12CC[C@H]3[C@@H](CCc4cc(O)ccc34)[C@@H]1CC[C@@H]2O",
        // A copper-sulfur cluster and a ginkgolide cage: their ring layouts
        // put one neighbour of a centre on the bond to another, or two
        // neighbours on one point, until a neighbour is moved.
        "[Cu]12[S@]34[Cu]5[Cu@]13[Cu@]245",
        "C[C@@H]1C(=O)O[C@H]2C[C@@]34[C@H]5C[C@@H](C(C)(C)C)[C@@]33[C@@H](O)C(=O)O[C@H]3O[C@@]4(C(=O)"
        "O5)[C@@]12O"}) {
    auto graph = testing::smiles(smiles);
    EXPECT_EQ(unreadable_centres(graph->topology, layout(*graph)), 0u) << smiles;
  }
}

TEST(Compute2DCoords, BridgedSystemsLeaveRoomForSubstituents) {
  // Tropanes, quinuclidines and a morphinan: the bridge that goes inside the
  // drawing is one whose atoms carry nothing, so no bond crosses another
  // and no atom sits on another.
  for (const char* smiles :
       {"[H][C@]12CC[C@]([H])(C[C@@H](C1)OC(=O)C(CO)C1=CC=CC=C1)[N@+]2(C)C(C)C",
        "C[N@@+]12CC[C@@H](CC1)C(C2)OC(=O)C(O)(C1=CC=CC=C1)C1=CC=CC=C1",
        "[H][C@@]12CCN(C[C@@H]1C=C)[C@]([H])(C2)[C@@H](O)C1=C2C=C(OC)C=CC2=NC=C1",
        "C(C1CN2CCC1CC2)N1C2=CC=CC=C2SC2=CC=CC=C12",
        "[H][C@]12CCCC3=C1C(=CC=C3)C(=O)N(C2)[C@@H]1CN2CCC1CC2",
        "[H][C@@]12CCCC[C@@]11CCN(C)[C@@H]2CC2=C1C=C(O)C=C2"}) {
    auto graph = testing::smiles(smiles);
    for (const bool templates : {false, true}) {
      Coordinate2DParams params;
      params.use_ring_templates = templates;
      const Points points = layout(*graph, params);
      const auto quality = testing::evaluate_layout(graph->topology, points);
      EXPECT_FALSE(quality.crossing) << smiles << " templates " << templates;
      EXPECT_FALSE(quality.close_contact) << smiles << " templates " << templates;
      EXPECT_EQ(unreadable_centres(graph->topology, points), 0u) << smiles;
    }
  }
}

TEST(Compute2DCoords, CrowdedSubstituentsAreUntangled) {
  // An ortho-substituted aryl on a crowded dihydropyridine: its side chain
  // crosses an ester until a side is mirrored or turned about a chain bond.
  for (const char* smiles :
       {"CCOC(=O)C1=C(C)NC(C)=C(C1C1=CC=CC=C1\\C=C\\C(=O)OC(C)(C)C)C(=O)OCC"}) {
    auto graph = testing::smiles(smiles);
    for (const bool templates : {false, true}) {
      Coordinate2DParams params;
      params.use_ring_templates = templates;
      const Points points = layout(*graph, params);
      const auto quality = testing::evaluate_layout(graph->topology, points);
      EXPECT_FALSE(quality.crossing) << smiles;
      EXPECT_FALSE(quality.close_contact) << smiles;
      EXPECT_EQ(quality.stereo_bonds_wrong, 0u) << smiles;
      EXPECT_EQ(quality.bonds_off, 0u) << smiles;
    }
  }
}

// A sample of the drug set in the normal run; the whole set is the
// disabled test below and the benchmark's quality counters.
struct SetQuality {
  std::uint64_t molecules = 0, failures = 0, bonds = 0, bonds_off = 0, close = 0, planar = 0,
                crossing = 0, stereo_bonds = 0, stereo_wrong = 0, centres = 0,
                centres_unreadable = 0;
  // The lines whose stereo did not come out of the drawing.
  std::vector<std::string> stereo_lines;
};

SetQuality drug_set_quality(std::size_t stride, bool templates) {
  SetQuality q;
  const auto path = smiles::testing::data_file("drugbank_7236.smi");
  const auto lines = smiles::testing::read_lines(path);
  Coordinate2DParams params;
  params.use_ring_templates = templates;
  for (std::size_t i = 0; i < lines.size(); i += stride) {
    auto molecule = ops::molecule_from_smiles(lines[i], {});
    if (!molecule) continue;
    ++q.molecules;
    auto conformer = compute_2d_coords(molecule->topology(), molecule->properties(), params);
    if (!conformer) {
      ++q.failures;
      continue;
    }
    const auto quality = testing::evaluate_layout(molecule->topology(), conformer->coordinates);
    q.bonds += quality.bonds;
    q.bonds_off += quality.bonds_off;
    q.close += quality.close_contact;
    q.planar += quality.planar;
    q.crossing += quality.planar && quality.crossing;
    q.stereo_bonds += quality.stereo_bonds;
    q.stereo_wrong += quality.stereo_bonds_wrong;
    const std::uint64_t unreadable = unreadable_centres(molecule->topology(), conformer->coordinates);
    q.centres_unreadable += unreadable;
    for (std::uint64_t atom = 0; atom < molecule->topology().atoms.size(); ++atom) {
      q.centres += wedge_can_show(molecule->topology(), atom) ? 1 : 0;
    }
    if (unreadable > 0 || quality.stereo_bonds_wrong > 0) q.stereo_lines.push_back(lines[i]);
  }
  return q;
}

TEST(Compute2DCoords, DrugSetSample) {
  const SetQuality q = drug_set_quality(kSampleStride, false);
  ASSERT_FALSE(q.molecules == 0) << "drugbank_7236.smi not found";
  EXPECT_EQ(q.failures, 0u);
  EXPECT_LT(static_cast<double>(q.bonds_off), 0.01 * q.bonds);
  EXPECT_EQ(q.stereo_wrong, 0u);
  EXPECT_EQ(q.centres_unreadable, 0u);
  // Caged ring systems and metal complexes may still cross; they stay rare.
  EXPECT_LT(static_cast<double>(q.crossing), 0.02 * q.planar + 2);
  EXPECT_LT(static_cast<double>(q.close), 0.01 * q.molecules + 2);
}

// The whole drug set, with and without ring templates (several seconds).
TEST(Compute2DCoords, DISABLED_DrugSetQuality) {
  for (const bool templates : {false, true}) {
    const SetQuality q = drug_set_quality(1, templates);
    ASSERT_FALSE(q.molecules == 0) << "drugbank_7236.smi not found";
    std::printf(
        "templates %d: %lu molecules, %lu failures, bonds off %.3f%%, close contacts %.3f%%, "
        "planar with crossings %.3f%%, stereo bonds wrong %lu of %lu, unreadable centres %lu of "
        "%lu\n",
        templates, q.molecules, q.failures, 100.0 * q.bonds_off / q.bonds,
        100.0 * q.close / q.molecules, 100.0 * q.crossing / q.planar, q.stereo_wrong,
        q.stereo_bonds, q.centres_unreadable, q.centres);
    for (const std::string& line : q.stereo_lines) std::printf("  stereo not drawn: %s\n", line.c_str());
    EXPECT_EQ(q.failures, 0u);
    EXPECT_LT(static_cast<double>(q.bonds_off), 0.01 * q.bonds);
    EXPECT_EQ(q.stereo_wrong, 0u);
    EXPECT_EQ(q.centres_unreadable, 0u);
    EXPECT_LT(static_cast<double>(q.crossing), 0.01 * q.planar);
    EXPECT_LT(static_cast<double>(q.close), 0.005 * q.molecules);
  }
}

}  // namespace
}  // namespace tarvex::depict

namespace tarvex::depict {
namespace {

// Random graphs with random stereo marks: every one gets a layout or a
// typed error, never a crash (the sanitizer build runs this too).
TEST(Compute2DCoords, RandomGraphsNeverCrash) {
  std::mt19937 random(20240611);
  const char* elements[] = {"C", "C", "C", "N", "O", "S", "Fe", "Pt", "Cl", "*"};
  const model::ChiralTag tags[] = {model::ChiralTag::Unspecified, model::ChiralTag::TetrahedralCw,
                                   model::ChiralTag::TetrahedralCcw, model::ChiralTag::SquarePlanar,
                                   model::ChiralTag::TrigonalBipyramidal,
                                   model::ChiralTag::Octahedral};
#ifdef __SANITIZE_ADDRESS__
  constexpr int kGraphs = 60;
#else
  constexpr int kGraphs = 400;
#endif
  for (int g = 0; g < kGraphs; ++g) {
    const int n = 1 + static_cast<int>(random() % 40);
    std::string atoms;
    for (int i = 0; i < n; ++i) atoms += std::string(elements[random() % 10]) + " ";
    std::set<std::pair<int, int>> edges;
    const int wanted = static_cast<int>(random() % (2 * n + 1));
    for (int e = 0; e < wanted && n > 1; ++e) {
      int a = static_cast<int>(random() % n);
      int b = static_cast<int>(random() % n);
      if (a == b) continue;
      edges.insert({std::min(a, b), std::max(a, b)});
    }
    std::string bonds;
    for (const auto& [a, b] : edges) {
      bonds += std::to_string(a) + (random() % 5 == 0 ? "=" : "-") + std::to_string(b) + " ";
    }
    auto rows = core_test::rows(atoms, bonds);
    for (auto& atom : rows.atoms) {
      atom.body.chiral_tag = tags[random() % 6];
      if (random() % 2) atom.body.chiral_permutation = static_cast<std::uint32_t>(random() % 32);
    }
    auto topology = model::topology_from_rows(rows.atoms, rows.bonds, {}, {});
    ASSERT_TRUE(topology.has_value()) << topology.error().message();
    Coordinate2DParams params;
    params.use_ring_templates = g % 3 == 0;
    params.canonical_orientation = g % 2 == 0;
    if (g % 5 == 0) {
      params.samples = 2;
      params.flips_per_sample = 3;
      params.permute_degree_four = true;
      params.sample_seed = g;
    }
    if (g % 7 == 0 && n > 2) params.coordinate_map = {{0, {0, 0}}, {1, {1.5, 0}}};
    auto conformer = compute_2d_coords(*topology, {}, params);
    if (conformer) {
      ASSERT_EQ(conformer->coordinates.size(), static_cast<std::size_t>(n));
    } else {
      EXPECT_FALSE(conformer.error().message().empty());
    }
  }
}

}  // namespace
}  // namespace tarvex::depict
