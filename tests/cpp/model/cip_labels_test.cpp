/*
 * Checks the two parsers that turn stored property values into CIP data, one for a descriptor and
 * one for a list of 32-bit neighbor numbers. Each takes a PropertyValue and returns the parsed
 * value or an error whose message is pinned here. A value of the wrong kind fails by naming the
 * found and expected kinds, while bad text fails by quoting that text.
 */
#include "model/cip_labels.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tarvex::model {
namespace {

// Folds success into "<ok>", so one string comparison covers both outcomes and an unexpected
// success shows up as a readable mismatch.
std::string neighbor_order_error(const PropertyValue& value) {
  auto order = parse_cip_neighbor_order(value);
  return order ? "<ok>" : order.error().message();
}

TEST(CipLabels, StoredDescriptors) {
  EXPECT_EQ(parse_stored_cip_descriptor(PropertyValue::string("r")).value(), CipDescriptor::r);
  EXPECT_EQ(parse_stored_cip_descriptor(PropertyValue::string("RS")).error().message(),
            "invalid stored modern CIP descriptor RS");
  EXPECT_EQ(parse_stored_cip_descriptor(PropertyValue::string("")).error().message(),
            "invalid stored modern CIP descriptor ");
  EXPECT_EQ(parse_stored_cip_descriptor(PropertyValue::int32(1)).error().message(),
            "property value has kind Int, expected String");
}

TEST(CipLabels, NeighborOrders) {
  EXPECT_EQ(parse_cip_neighbor_order(PropertyValue::string(" [3, 1,\n2] ")).value(),
            (std::vector<std::uint32_t>{3, 1, 2}));
  EXPECT_EQ(parse_cip_neighbor_order(PropertyValue::string("[]")).value().size(), 0u);
  EXPECT_EQ(parse_cip_neighbor_order(PropertyValue::int_vector({4, 0})).value(),
            (std::vector<std::uint32_t>{4, 0}));
  EXPECT_EQ(neighbor_order_error(PropertyValue::int_vector({1, -1})),
            "invalid stored CIP neighbor order -1: out of range integral "
            "type conversion attempted");
  EXPECT_EQ(neighbor_order_error(PropertyValue::float64(1.0)),
            "property value has kind Double, expected IntVector");
  // "[4294967296]" is one above the largest uint32, which the last check of this test accepts.
  for (const char* text : {"[3, -1]", "3,1", "", "[1,", "[1 2]", "[1,]", "[1] x", "[4294967296]",
                           "[1.5]", "[\"a\"]", "[01]", "x"}) {
    const std::string message = neighbor_order_error(PropertyValue::string(text));
    EXPECT_TRUE(message.starts_with("invalid stored CIP neighbor order " + std::string(text) + ": "))
        << message;
    // Only the quoted text and the position are compared, so the reason given between them may
    // change freely.
    EXPECT_NE(message.find(" at line 1 column "), std::string::npos) << message;
  }
  EXPECT_EQ(neighbor_order_error(PropertyValue::string("[4294967295]")), "<ok>");
}

}  // namespace
}  // namespace tarvex::model
