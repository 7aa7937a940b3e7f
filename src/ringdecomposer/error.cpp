/*
 * Turns a RingDecomposerError into its kind name, a readable sentence, a debug form and a list of
 * named values. Each of these four methods visits the stored variant with one lambda per kind and
 * reads nothing else. A new kind has to be added to all four, since std::visit does not compile
 * while an alternative has no handler. Payload names are written out separately in `debug` and
 * `fields`, so renaming one means changing both.
 */
#include "ringdecomposer/error.hpp"

namespace tarvex::ringdecomposer {

namespace {

// Joins the lambdas into one callable by inheriting from them. Without the using-declaration their
// call operators would sit in separate bases and a call would be ambiguous.
template <typename... Fs>
struct Overloaded : Fs... {
  using Fs::operator()...;
};

using E = RingDecomposerError;

}  // namespace

// The views point at string literals, so they stay valid after the error is gone. Each lambda
// names std::string_view itself, because std::visit needs the same return type from every handler.
std::string_view RingDecomposerError::variant_name() const {
  return std::visit(Overloaded{
                        [](const E::NodeOutOfRange&) { return std::string_view("NodeOutOfRange"); },
                        [](const E::SelfLoop&) { return std::string_view("SelfLoop"); },
                        [](const E::DuplicateEdge&) { return std::string_view("DuplicateEdge"); },
                        [](const E::EmptyGraph&) { return std::string_view("EmptyGraph"); },
                        [](const E::EdgeNotFound&) { return std::string_view("EdgeNotFound"); },
                        [](const E::RelevantCycleCountOverflow&) {
                          return std::string_view("RelevantCycleCountOverflow");
                        },
                        [](const E::InvalidShortestPathDag&) {
                          return std::string_view("InvalidShortestPathDag");
                        },
                    },
                    variant_);
}

// Builds the sentence from the payload: NodeOutOfRange with node 7 and node_count 5 gives "node
// index 7 out of range for graph with 5 nodes".
std::string RingDecomposerError::message() const {
  return std::visit(
      Overloaded{
          [](const E::NodeOutOfRange& e) {
            return std::string("node index ") + std::to_string(e.node) +
                   " out of range for graph with " + std::to_string(e.node_count) + " nodes";
          },
          [](const E::SelfLoop& e) {
            return std::string("self-loop at node ") + std::to_string(e.node) + " is not allowed";
          },
          [](const E::DuplicateEdge& e) {
            return std::string("duplicate edge between ") + std::to_string(e.from) + " and " +
                   std::to_string(e.to);
          },
          [](const E::EmptyGraph&) { return std::string("graph has no nodes"); },
          [](const E::EdgeNotFound& e) {
            return std::string("edge not found between node ") + std::to_string(e.from) +
                   " and node " + std::to_string(e.to);
          },
          [](const E::RelevantCycleCountOverflow&) {
            // The std::string is needed here: a bare literal would make this handler return a
            // const char* and clash with the others.
            return std::string("relevant-cycle count exceeds the finite RDL counting range");
          },
          [](const E::InvalidShortestPathDag& e) {
            return std::string("invalid shortest-path DAG while counting paths from ") +
                   std::to_string(e.root) + " to " + std::to_string(e.target);
          },
      },
      variant_);
}

// Writes the kind name and, in braces, its values: SelfLoop at node 3 gives "SelfLoop { node: 3
// }". Kinds without a payload give the bare name, the same text as variant_name.
std::string RingDecomposerError::debug() const {
  return std::visit(Overloaded{
                        [](const E::NodeOutOfRange& e) {
                          return std::string("NodeOutOfRange { node: ") + std::to_string(e.node) +
                                 ", node_count: " + std::to_string(e.node_count) + " }";
                        },
                        [](const E::SelfLoop& e) {
                          return std::string("SelfLoop { node: ") + std::to_string(e.node) + " }";
                        },
                        [](const E::DuplicateEdge& e) {
                          return std::string("DuplicateEdge { from: ") + std::to_string(e.from) +
                                 ", to: " + std::to_string(e.to) + " }";
                        },
                        [](const E::EmptyGraph&) { return std::string("EmptyGraph"); },
                        [](const E::EdgeNotFound& e) {
                          return std::string("EdgeNotFound { from: ") + std::to_string(e.from) +
                                 ", to: " + std::to_string(e.to) + " }";
                        },
                        [](const E::RelevantCycleCountOverflow&) {
                          return std::string("RelevantCycleCountOverflow");
                        },
                        [](const E::InvalidShortestPathDag& e) {
                          return std::string("InvalidShortestPathDag { root: ") +
                                 std::to_string(e.root) + ", target: " + std::to_string(e.target) +
                                 " }";
                        },
                    },
                    variant_);
}

// Hands out the payload as name and value pairs, so a caller can read it without parsing the
// message. The order is that of the struct members, and a kind without payload gives an empty
// list.
std::vector<ErrorField> RingDecomposerError::fields() const {
  return std::visit(
      Overloaded{
          [](const E::NodeOutOfRange& e) {
            return std::vector<ErrorField>{{"node", e.node}, {"node_count", e.node_count}};
          },
          [](const E::SelfLoop& e) {
            return std::vector<ErrorField>{{"node", e.node}};
          },
          [](const E::DuplicateEdge& e) {
            return std::vector<ErrorField>{{"from", e.from}, {"to", e.to}};
          },
          [](const E::EmptyGraph&) { return std::vector<ErrorField>{}; },
          [](const E::EdgeNotFound& e) {
            return std::vector<ErrorField>{{"from", e.from}, {"to", e.to}};
          },
          [](const E::RelevantCycleCountOverflow&) { return std::vector<ErrorField>{}; },
          [](const E::InvalidShortestPathDag& e) {
            return std::vector<ErrorField>{{"root", e.root}, {"target", e.target}};
          },
      },
      variant_);
}

// Adds nothing to `message`, so both give the same text.
std::string fmt_ring_decomposer_error(const RingDecomposerError& error) { return error.message(); }

}  // namespace tarvex::ringdecomposer
