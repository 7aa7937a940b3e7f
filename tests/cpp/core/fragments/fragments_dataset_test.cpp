// Every salt and mixture of the drug set split into its components: maps
// point back to the source atoms and bonds, conformer rows follow the atoms,
// stereo survives (the canonical SMILES of the parts are the components of
// the source's), the largest fragment follows its rule, and the
// construction strategies agree wherever more than one applies.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "../smiles/read_data_file.hpp"
#include "core/fragments/fragments.hpp"
#include "core/sanitize/cleanup.hpp"
#include "core/sanitize/sanitize.hpp"
#include "ops/fragments_op.hpp"
#include "ops/smiles_op.hpp"
#include "ops/valence_cache.hpp"
#include "smiles/write.hpp"

namespace tarvex::core {
namespace {

#ifdef __SANITIZE_ADDRESS__
// Under AddressSanitizer only each tenth line is read. The count thresholds in the tests are
// divided by the same number, so "more than 1500 compared" becomes "more than 150".
constexpr std::size_t kStride = 10;
#else
constexpr std::size_t kStride = 1;
#endif

// Read once for the tests of this file.
const std::vector<ops::Molecule>& drug_molecules() {
  // The lambda fills this static once, at the first call, and later calls hand out the same vector
  // by reference. Lines that do not parse are left out, so an index into the vector is not a line
  // number of the data file.
  static const std::vector<ops::Molecule> molecules = [] {
    std::vector<ops::Molecule> out;
    const auto path = smiles::testing::data_file("drugbank_7236.smi");
    const auto lines = smiles::testing::read_lines(path);
    for (std::size_t i = 0; i < lines.size(); i += kStride) {
      auto molecule = ops::molecule_from_smiles(lines[i], {});
      if (molecule) out.push_back(std::move(*molecule));
    }
    return out;
  }();
  return molecules;
}

// A failed write gives the error message in angle brackets instead of an empty string, so a
// mismatch in a test shows the reason.
std::string canonical(const model::TopologyBlock& topology) {
  auto written = smiles::write_smiles(topology, {}, nullptr, {});
  return written ? written->text : "<" + written.error().message() + ">";
}

// Cuts a SMILES at its dots and sorts the pieces: "[Cl-].CCO" gives {"CCO", "[Cl-]"}. A text
// without a dot gives one piece, the whole text.
std::vector<std::string> split_text(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find('.', start);
    // After the last dot the search returns npos. The length npos - start then reaches past the
    // end, and substr cuts it to the rest of the text.
    parts.push_back(text.substr(start, dot - start));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  std::ranges::sort(parts);
  return parts;
}

// Builds one 2D conformer with id 3 whose row i is (i, 2i). No two rows are equal, so a row taken
// from the wrong atom shows: atom 4 must carry (4, 8).
model::CoordinateBlock numbered_2d_rows(std::uint64_t atoms) {
  model::CoordinateBlock block;
  block.conformers_2d.push_back(model::Conformer2D{3, {}, {}});
  for (std::uint64_t i = 0; i < atoms; ++i) {
    block.conformers_2d[0].coordinates.push_back({static_cast<double>(i), 2.0 * i});
  }
  return block;
}

TEST(FragmentsDatasetTest, SaltsAndMixturesSplitIntoTheirComponents) {
  const std::vector<ops::Molecule>& molecules = drug_molecules();
  ASSERT_FALSE(molecules.empty()) << "drugbank_7236.smi not found";
  std::size_t mixtures = 0;
  std::size_t stereo_mixtures = 0;
  for (const ops::Molecule& molecule : molecules) {
    const model::TopologyBlock& source = molecule.topology();
    const FragmentIds labels = atom_fragment_ids(source);
    // Connected molecules are left to the tests below; from here on the source has at least two
    // components.
    if (labels.fragments.size() < 2) continue;
    ++mixtures;
    const model::CoordinateBlock rows = numbered_2d_rows(source.atoms.size());
    auto outputs = split_into_fragments_from_blocks(source, rows, molecule.properties());
    ASSERT_TRUE(outputs) << canonical(source) << ": " << outputs.error().message();
    ASSERT_EQ(outputs->size(), labels.fragments.size());

    std::vector<std::string> parts;
    bool stereo = false;
    for (std::size_t f = 0; f < outputs->size(); ++f) {
      const FragmentPart& part = (*outputs)[f].part;
      // Output f has to be component f in label order, since the checks below use one index for
      // both lists.
      ASSERT_EQ(part.source_atoms, labels.fragments[f]);
      ASSERT_EQ(part.topology.atoms.size(), labels.fragments[f].size());
      ASSERT_TRUE((*outputs)[f].derived.has_value());
      for (std::size_t a = 0; a < part.topology.atoms.size(); ++a) {
        // The atom map is checked both ways. For a component {1, 3}, part atom 1 must lead back to
        // source atom 3, and source atom 3 forward to part atom 1.
        const std::uint64_t old = part.maps.atom_new_to_old[a].value();
        ASSERT_EQ(old, labels.fragments[f][a]);
        ASSERT_EQ(part.maps.atom_old_to_new[old], a);
        const model::Atom& mine = part.topology.atoms[a];
        const model::Atom& theirs = source.atoms[old];
        ASSERT_EQ(mine.atomic_number, theirs.atomic_number);
        ASSERT_EQ(mine.body.formal_charge, theirs.body.formal_charge);
        ASSERT_EQ(mine.body.isotope, theirs.body.isotope);
        ASSERT_EQ(mine.body.chiral_tag, theirs.body.chiral_tag);
        // Notes whether the source component has a tagged atom; together with the bond check below
        // this feeds the count which shows that stereo was really exercised.
        stereo = stereo || theirs.body.chiral_tag != model::ChiralTag::Unspecified;
        ASSERT_EQ(part.coordinates.conformers_2d[0].coordinates[a], rows.conformers_2d[0].coordinates[old]);
      }
      for (std::size_t b = 0; b < part.topology.bonds.size(); ++b) {
        const model::Bond& mine = part.topology.bonds[b];
        const model::Bond& theirs = source.bonds[part.maps.bond_new_to_old[b].value()];
        // Part bonds refer to part atoms, so each end goes back through the atom map before it is
        // compared. Begin is matched with begin and end with end, so a bond turned round fails
        // too.
        ASSERT_EQ(part.maps.atom_new_to_old[mine.begin.index()], theirs.begin.value);
        ASSERT_EQ(part.maps.atom_new_to_old[mine.end.index()], theirs.end.value);
        ASSERT_EQ(mine.order, theirs.order);
        // Bond stereo is only noted here, not compared field by field, because row selection may
        // restate it; the comparison of canonical SMILES below covers it.
        stereo = stereo || theirs.stereo != model::BondStereo::None;
      }
      parts.push_back(canonical(part.topology));
    }
    stereo_mixtures += stereo ? 1 : 0;
    std::ranges::sort(parts);
    // Both lists are sorted, so the order in which the writer puts the components plays no part.
    EXPECT_EQ(parts, split_text(canonical(source)));

    // The largest fragment: most atoms, the later one on a tie.
    std::size_t best = 0;
    for (std::size_t f = 1; f < labels.fragments.size(); ++f) {
      // The >= moves the choice on when sizes are equal: sizes 3, 5, 5 end at index 2, not 1.
      if (labels.fragments[f].size() >= labels.fragments[best].size()) best = f;
    }
    EXPECT_EQ(largest_fragment_index(*outputs), best);
    auto largest = ops::largest_fragment_op(molecule);
    ASSERT_TRUE(largest) << largest.error().message();
    // The operation starts again from the molecule, so this ties its choice and its finished part
    // to those of the direct split above.
    EXPECT_EQ(canonical(largest->topology()), parts.empty() ? "" : canonical((*outputs)[best].part.topology));
    auto all = ops::fragments_op(molecule);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->size(), outputs->size());
  }
  EXPECT_GT(mixtures, 150u / kStride);
  // The thinned set holds too few mixtures for a firm number, so there one stereo mixture is
  // enough.
  EXPECT_GT(stereo_mixtures, kStride == 1 ? 20u : 0u);
}

// The whole copy, row selection and deletion from a full copy build the same
// finished part for every component of every drug, its name and properties
// included.
TEST(FragmentsDatasetTest, ConstructionStrategiesAgree) {
  const std::vector<ops::Molecule>& molecules = drug_molecules();
  ASSERT_FALSE(molecules.empty()) << "drugbank_7236.smi not found";
  // Brings a part straight from a builder to a comparable state: sanitised, with computed entries
  // removed. If sanitising fails the topology becomes empty, so a part that fails along one route
  // only shows up as a difference.
  auto finish = [](FragmentPart part) {
    auto sanitized = sanitize_topology(std::move(part.topology), sanitize_operations::all);
    part.topology = sanitized ? std::move(sanitized->topology) : model::TopologyBlock{};
    EXPECT_TRUE(model::clear_computed_props(part.properties.props));
    return part;
  };
  std::size_t compared = 0;
  // Each fourth molecule is enough here, as every component is built and sanitised at least twice.
  for (std::size_t m = 0; m < molecules.size(); m += 4) {
    const model::TopologyBlock& source = molecules[m].topology();
    const model::MoleculeProperties& properties = molecules[m].properties();
    const FragmentIds labels = atom_fragment_ids(source);
    const model::CoordinateBlock rows = numbered_2d_rows(source.atoms.size());
    const CoordinateView view = coordinate_view(rows);
    for (std::size_t f = 0; f < labels.fragments.size(); ++f) {
      std::vector<bool> membership(source.atoms.size(), false);
      // The full copy takes the component both as a list and as one flag per source atom, and the
      // two must agree: {1, 3} of four atoms gives false, true, false, true.
      for (const std::uint64_t atom : labels.fragments[f]) membership[atom] = true;
      // Both builders run on every component whatever fragment_strategy would choose, so
      // components that a split builds one way are also tried the other way.
      auto full = build_full_copy_part(source, view, properties, labels.fragments[f], membership);
      auto fast = build_fast_subset_part(source, view, properties, labels.fragments[f]);
      ASSERT_TRUE(full) << canonical(source) << ": " << full.error().message();
      ASSERT_TRUE(fast) << canonical(source) << ": " << fast.error().message();
      const FragmentPart by_deletion = finish(std::move(*full));
      const FragmentPart by_selection = finish(std::move(*fast));
      ASSERT_EQ(by_deletion.maps, by_selection.maps);
      ASSERT_EQ(by_deletion.coordinates.conformers_2d, by_selection.coordinates.conformers_2d);
      ASSERT_EQ(by_deletion.properties, by_selection.properties);
      // Row selection restates Z/E as cis/trans on the same reference atoms,
      // so parts are compared as canonical SMILES.
      ASSERT_EQ(canonical(by_deletion.topology), canonical(by_selection.topology))
          << canonical(source) << " component " << f;
      if (labels.fragments.size() == 1) {
        // The whole-molecule builder takes no component, so it matches the others only for a
        // connected source. Neither side went through row selection, so the topologies can be
        // compared directly.
        const FragmentPart whole = finish(whole_molecule_part(source, view, properties));
        ASSERT_EQ(whole.topology, by_deletion.topology);
        ASSERT_EQ(whole.properties, by_deletion.properties);
      }
      ++compared;
    }
  }
  EXPECT_GT(compared, 1500u / kStride);
}

// A sanitised molecule handed over with its sanitisation's facts gives the
// very parts, valences and rings that sanitising every part again gives;
// parts that take the facts over (metal-free, holding every ring: connected
// molecules, the organic part of salts, acyclic mixtures) are counted.
TEST(FragmentsDatasetTest, SanitizedSourceGivesWhatResanitizingGives) {
  const std::vector<ops::Molecule>& molecules = drug_molecules();
  ASSERT_FALSE(molecules.empty()) << "drugbank_7236.smi not found";
  std::size_t inherited = 0;
  std::size_t inherited_mixture_parts = 0;
  for (const ops::Molecule& molecule : molecules) {
    const ops::DerivedCache& derived = molecule.derived();
    ASSERT_TRUE(derived.valence_cache && derived.ring_info);
    const ValenceRows valences = ops::valence_rows_from_cache(*derived.valence_cache);
    // Valences and rings come from the molecule's own cache, so they describe the same topology
    // that is split below.
    const SanitizedSource sanitized{valences, derived.ring_info};
    const model::CoordinateBlock rows = numbered_2d_rows(molecule.topology().atoms.size());
    auto fresh = split_into_fragments_from_blocks(molecule.topology(), rows, molecule.properties());
    auto taken = split_into_fragments_from_blocks(molecule.topology(), rows, molecule.properties(),
                                                  &sanitized);
    const std::string smiles = canonical(molecule.topology());
    ASSERT_TRUE(fresh && taken) << smiles;
    ASSERT_EQ(fresh->size(), taken->size()) << smiles;
    for (std::size_t f = 0; f < fresh->size(); ++f) {
      const FragmentOutput& a = (*fresh)[f];
      const FragmentOutput& b = (*taken)[f];
      const auto& old_atoms = b.part.maps.atom_old_to_new;
      // The atoms of a ring are bonded to each other and so share a component; looking up the
      // first atom of each ring is enough. A source without rings passes for every part.
      const bool holds_rings = std::ranges::all_of(derived.ring_info->atom_rings, [&](const auto& ring) {
        return old_atoms[ring.front()].has_value();
      });
      const bool metal_free = std::ranges::all_of(b.part.topology.atoms, [](const model::Atom& atom) {
        return is_cleanup_nonmetal(atom.atomic_number);
      });
      // The condition decides only what is counted, under connected molecules or under mixtures.
      // The equalities below are required of every part, whether it took the facts over or not.
      if (holds_rings && metal_free) ++(fresh->size() == 1 ? inherited : inherited_mixture_parts);
      ASSERT_TRUE(a.part.topology == b.part.topology) << smiles;
      ASSERT_EQ(a.part.maps, b.part.maps) << smiles;
      ASSERT_TRUE(a.part.properties == b.part.properties) << smiles;
      ASSERT_TRUE(a.derived && b.derived) << smiles;
      ASSERT_EQ(a.derived->valences, b.derived->valences) << smiles;
      const RingInfo& x = *a.derived->ring_info;
      const RingInfo& y = *b.derived->ring_info;
      ASSERT_EQ(x.find_type, y.find_type) << smiles;
      ASSERT_EQ(x.atom_members, y.atom_members) << smiles;
      ASSERT_EQ(x.bond_members, y.bond_members) << smiles;
      ASSERT_EQ(x.atom_rings, y.atom_rings) << smiles;
      ASSERT_EQ(x.bond_rings, y.bond_rings) << smiles;
      ASSERT_EQ(x.atom_ring_families, y.atom_ring_families) << smiles;
      ASSERT_EQ(x.bond_ring_families, y.bond_ring_families) << smiles;
      ASSERT_EQ(x.relevant_cycle_count, y.relevant_cycle_count) << smiles;
      ASSERT_EQ(x.fused_rings, y.fused_rings) << smiles;
      ASSERT_EQ(x.num_fused_bonds, y.num_fused_bonds) << smiles;
      ASSERT_EQ(x.decomposition, nullptr);
      ASSERT_EQ(y.decomposition, nullptr);
    }
  }
  // Without these two counts the test could pass with no part meeting the conditions for taking
  // facts over.
  EXPECT_GT(inherited, 6000u / kStride);
  EXPECT_GT(inherited_mixture_parts, 100u / kStride);
}

}  // namespace
}  // namespace tarvex::core
