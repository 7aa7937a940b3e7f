// The SD property-list length check run before drawing.
#include <gtest/gtest.h>

#include "depict/sd_property_lists.hpp"

namespace tarvex::depict {
namespace {

// Checks that SD property lists are as long as what they describe: atom lists against the atom
// count, bond lists against the bond count. The helper sets a name, a target and a number of
// default rows, because the expectations depend on nothing else in a list.
model::SdfPropertyList list(std::string name, model::SdfPropertyListTarget target, std::size_t rows) {
  model::SdfPropertyList out;
  out.name = model::PropertyText(std::move(name));
  out.target = target;
  out.values.resize(rows);
  return out;
}

TEST(SdPropertyLists, LengthsAgainstTheirTargets) {
  using model::SdfPropertyListTarget;
  EXPECT_TRUE(check_sdf_property_list_lengths({}, 3, 2).has_value());
  const std::vector<model::SdfPropertyList> fitting{list("charge", SdfPropertyListTarget::Atom, 3),
                                                    list("ab", SdfPropertyListTarget::Bond, 2)};
  EXPECT_TRUE(check_sdf_property_list_lengths(fitting, 3, 2).has_value());
  // The same bond list read as an atom list is one row short.
  const std::vector<model::SdfPropertyList> wrong{list("ab", SdfPropertyListTarget::Atom, 2),
                                                  list("cd", SdfPropertyListTarget::Bond, 7)};
  // With 3 atoms and 2 bonds both lists are wrong: "ab" has 2 rows for 3 atoms, "cd" 7 rows for 2
  // bonds. The message expected below belongs to "ab", the earlier list, so their order matters.
  auto error = check_sdf_property_list_lengths(wrong, 3, 2);
  ASSERT_FALSE(error.has_value());
  EXPECT_EQ(error.error().variant_name(), "InvalidPropertyList");
  EXPECT_TRUE(error.error().message().find("has 2 rows; expected 3") != std::string::npos)
      << error.error().message();
}

}  // namespace
}  // namespace tarvex::depict
