// Expanding molfile attachment points into placed dummy atoms.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "core/hydrogens/attachment_points.hpp"
#include "model/property_value.hpp"
#include "test_molecules.hpp"

namespace {

namespace core = tarvex::core;
namespace model = tarvex::model;

// Returns the same marker for a missing property and for one that is not a string, so a comparison
// with the expected text fails in both cases without reading a null pointer.
std::string text_of(const model::Atom& atom, std::string_view key) {
  const model::PropertyValue* value = atom.body.props.get(key);
  if (value == nullptr || value->if_string() == nullptr) return "<none>";
  return value->if_string()->str();
}

// Marks are matched to atoms by index. The list may be shorter than the atom list, which leaves
// the later atoms unmarked, but it must not be longer.
model::TopologyBlock marked(std::string_view atoms, std::string_view bonds,
                            std::vector<std::int32_t> marks) {
  auto rows = core_test::rows(atoms, bonds);
  for (std::size_t i = 0; i < marks.size(); ++i) {
    (void)rows.atoms[i].body.props.insert("molAttachPoint", model::PropertyValue::int32(marks[i]));
  }
  return core_test::topology(std::move(rows));
}

TEST(ExpandAttachmentPoints, ValuesAndTheirDummies) {
  // The value -1 on atom 0 expands into two dummies, labelled 1 and 2, while 3 on atom 1 is not
  // accepted and adds nothing: 2 + 2 = 4 atoms.
  const auto topology = marked("C C", "0-1", {-1, 3});
  const std::vector<std::optional<std::int32_t>> values = {-1, 3};
  auto result = core::expand_attachment_points(topology, {}, nullptr, values);
  ASSERT_TRUE(result.has_value()) << result.error().message();
  ASSERT_EQ(result->topology.atoms.size(), 4u);
  EXPECT_EQ(result->topology.atoms[2].atomic_number, 0);
  EXPECT_EQ(text_of(result->topology.atoms[2], "_fromAttchpt"), "1");
  EXPECT_EQ(text_of(result->topology.atoms[3], "_fromAttchpt"), "2");
  // An expanded mark is removed from its atom; a rejected one stays where it was.
  EXPECT_FALSE(result->topology.atoms[0].body.props.contains("molAttachPoint"));
  EXPECT_TRUE(result->topology.atoms[1].body.props.contains("molAttachPoint"));
  // Bond 0 is the original C-C bond, so the first new bond has index 1 and runs from the marked
  // atom to its dummy.
  EXPECT_EQ(result->topology.bonds[1].begin.value, 0u);
  EXPECT_EQ(result->topology.bonds[1].end.value, 2u);
  // A bad value does not fail the call. It is reported as the atom index together with the value
  // found there.
  ASSERT_EQ(result->invalid.size(), 1u);
  EXPECT_EQ(result->invalid[0], (core::InvalidAttachmentValue{1, 3}));
  EXPECT_EQ(core::invalid_attachment_message(result->invalid[0]),
            "Invalid value for molAttachPoint: 3 on atom 1. Not expanding this atttachment point.");
  // One entry for each dummy, naming it by its index in the grown atom list.
  ASSERT_EQ(result->valences.size(), 2u);
  EXPECT_EQ(result->valences[0].dummy, 2u);
  // No query state was passed in, so none comes back.
  EXPECT_FALSE(result->query.has_value());
}

TEST(ExpandAttachmentPoints, ValueListOfTheWrongLength) {
  const auto topology = marked("C C", "0-1", {1});
  // The list needs one entry for each atom, with an empty optional where there is no mark; one
  // entry for two atoms is an error.
  const std::vector<std::optional<std::int32_t>> values = {1};
  auto result = core::expand_attachment_points(topology, {}, nullptr, values);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message(), "attachment value rows have length 1, expected 2");
}

TEST(ExpandAttachmentPoints, DummySitsWhereAHydrogenWould) {
  const auto topology = marked("C C", "0-1", {1});
  model::CoordinateBlock coordinates;
  coordinates.conformers_2d.push_back({0, {{0.0, 0.0}, {1.0, 0.0}}, {}});
  const std::vector<std::optional<std::int32_t>> values = {1, std::nullopt};
  auto result = core::expand_attachment_points(topology, coordinates, nullptr, values);
  ASSERT_TRUE(result.has_value());
  const auto& dummy = result->coordinates.conformers_2d[0].coordinates[2];
  // The marked atom lies at the origin with its neighbour at (1, 0), so the dummy goes to the
  // opposite side at distance 1.
  EXPECT_DOUBLE_EQ(dummy[0], -1.0);
  EXPECT_DOUBLE_EQ(dummy[1], 0.0);
}

TEST(ExpandAttachmentPoints, QueryRowsGrowWithTheDummies) {
  const auto topology = marked("C O", "0-1", {2});
  model::QueryState query;
  // The query rows mirror the topology atom by atom and bond by bond before the call.
  query.atoms.resize(2);
  for (std::uint64_t i = 0; i < 2; ++i) {
    query.atoms[i].id = model::AtomId(i);
    query.atoms[i].atomic_number = topology.atoms[i].atomic_number;
    query.atoms[i].body = topology.atoms[i].body;
  }
  query.bonds.push_back({topology.bonds[0], {}, model::PredicateOrigin::Explicit});
  const std::vector<std::optional<std::int32_t>> values = {2, std::nullopt};
  auto result = core::expand_attachment_points(topology, {}, &query, values);
  ASSERT_TRUE(result.has_value()) << result.error().message();
  ASSERT_TRUE(result->query.has_value());
  // The value 2 adds a single dummy with a single bond, so the query grows from 2 atoms and 1 bond
  // to 3 and 2, in step with the topology.
  EXPECT_EQ(result->query->atoms.size(), 3u);
  EXPECT_EQ(result->query->bonds.size(), 2u);
}

}  // namespace
