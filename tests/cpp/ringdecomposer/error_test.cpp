/*
 * Checks the text and field data that RingDecomposerError exposes for seven variants. One table
 * pairs an error value with its expected variant name, message, debug form and number of fields,
 * and a loop compares them all. A closing check on one two-field error looks inside the field
 * list, where the table only gives its size.
 */
#include "ringdecomposer/error.hpp"

#include <gtest/gtest.h>

namespace tarvex::ringdecomposer {
namespace {

using E = RingDecomposerError;

TEST(RingDecomposerError, MessagesVariantNamesAndFields) {
  struct Case {
    RingDecomposerError error;
    std::string_view variant;
    std::string message;
    std::string debug;
    // Only the size is compared in the loop, so a variant with no payload expects 0 and its debug
    // form is the bare name without braces.
    std::size_t field_count;
  };
  const Case cases[] = {
      {E::NodeOutOfRange{7, 3}, "NodeOutOfRange",
       "node index 7 out of range for graph with 3 nodes",
       "NodeOutOfRange { node: 7, node_count: 3 }", 2},
      {E::SelfLoop{2}, "SelfLoop", "self-loop at node 2 is not allowed", "SelfLoop { node: 2 }", 1},
      {E::DuplicateEdge{4, 2}, "DuplicateEdge", "duplicate edge between 4 and 2",
       "DuplicateEdge { from: 4, to: 2 }", 2},
      {E::EmptyGraph{}, "EmptyGraph", "graph has no nodes", "EmptyGraph", 0},
      {E::EdgeNotFound{1, 5}, "EdgeNotFound", "edge not found between node 1 and node 5",
       "EdgeNotFound { from: 1, to: 5 }", 2},
      {E::RelevantCycleCountOverflow{}, "RelevantCycleCountOverflow",
       "relevant-cycle count exceeds the finite RDL counting range", "RelevantCycleCountOverflow",
       0},
      {E::InvalidShortestPathDag{0, 18446744073709551615u}, "InvalidShortestPathDag",
       "invalid shortest-path DAG while counting paths from 0 to 18446744073709551615",
       "InvalidShortestPathDag { root: 0, target: 18446744073709551615 }", 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.error.type_name(), "RingDecomposerError");
    EXPECT_EQ(c.error.variant_name(), c.variant);
    EXPECT_EQ(c.error.message(), c.message);
    // The free function must give the same text as the message() method.
    EXPECT_EQ(fmt_ring_decomposer_error(c.error), c.message);
    EXPECT_EQ(c.error.debug(), c.debug);
    EXPECT_EQ(c.error.fields().size(), c.field_count) << c.variant;
    EXPECT_EQ(c.error.source(), nullptr);
  }
  // Fields come in the order of the initialiser: 7 is read back from index 0 as an unsigned 64-bit
  // integer, and node_count follows at index 1.
  const auto fields = RingDecomposerError(E::NodeOutOfRange{7, 3}).fields();
  EXPECT_EQ(fields[0].name, "node");
  EXPECT_EQ(std::get<std::uint64_t>(fields[0].value), 7u);
  EXPECT_EQ(fields[1].name, "node_count");
}

}  // namespace
}  // namespace tarvex::ringdecomposer
