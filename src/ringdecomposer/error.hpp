// Errors of the relevant-cycle ring decomposer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/error.hpp"

namespace tarvex::ringdecomposer {

// Holds one failure kind with its payload, so code can branch on the kind through get_if while the
// Error interface serves text and fields. There is no default constructor, so an error cannot be
// made without choosing a kind.
class RingDecomposerError final : public Error {
 public:
  struct NodeOutOfRange {
    std::uint64_t node;
    std::uint64_t node_count;
    bool operator==(const NodeOutOfRange&) const = default;
  };
  struct SelfLoop {
    std::uint64_t node;
    bool operator==(const SelfLoop&) const = default;
  };
  struct DuplicateEdge {
    std::uint64_t from;
    std::uint64_t to;
    bool operator==(const DuplicateEdge&) const = default;
  };
  // Kinds without data still need operator==, because comparing two variants requires it of every
  // alternative.
  struct EmptyGraph {
    bool operator==(const EmptyGraph&) const = default;
  };
  struct EdgeNotFound {
    std::uint64_t from;
    std::uint64_t to;
    bool operator==(const EdgeNotFound&) const = default;
  };
  // Returned by find_relevant_cycles when the running total is no longer finite, so there is no
  // useful number to carry.
  struct RelevantCycleCountOverflow {
    bool operator==(const RelevantCycleCountOverflow&) const = default;
  };
  struct InvalidShortestPathDag {
    std::uint64_t root;
    std::uint64_t target;
    bool operator==(const InvalidShortestPathDag&) const = default;
  };

  using Variant = std::variant<NodeOutOfRange, SelfLoop, DuplicateEdge, EmptyGraph, EdgeNotFound,
                               RelevantCycleCountOverflow, InvalidShortestPathDag>;

  // Implicit from each kind, so that `return std::unexpected(SelfLoop{u})` reads naturally.
  template <typename Kind>
  requires std::is_constructible_v<Variant, Kind> RingDecomposerError(Kind kind)
      : variant_(std::move(kind)) {}

  // The declared destructor would suppress the implicit moves, so all five members are spelled
  // out.
  RingDecomposerError(const RingDecomposerError&) = default;
  RingDecomposerError(RingDecomposerError&&) noexcept = default;
  RingDecomposerError& operator=(const RingDecomposerError&) = default;
  RingDecomposerError& operator=(RingDecomposerError&&) noexcept = default;
  ~RingDecomposerError() override = default;

  [[nodiscard]] const Variant& variant() const { return variant_; }
  // Null when another kind is held. The pointer leads into this object, so it is valid only while
  // the error lives and is not assigned to.
  template <typename Kind>
  [[nodiscard]] const Kind* get_if() const {
    return std::get_if<Kind>(&variant_);
  }

  [[nodiscard]] std::string_view type_name() const override { return "RingDecomposerError"; }
  [[nodiscard]] std::string_view variant_name() const override;
  [[nodiscard]] std::string message() const override;
  [[nodiscard]] std::string debug() const override;
  [[nodiscard]] const Error* source() const override { return nullptr; }
  [[nodiscard]] std::vector<ErrorField> fields() const override;

  // Equal means the same kind with an equal payload: SelfLoop at node 1 differs from SelfLoop at
  // node 2.
  friend bool operator==(const RingDecomposerError& a, const RingDecomposerError& b) {
    return a.variant_ == b.variant_;
  }

 private:
  Variant variant_;
};

// The message of a decomposer error ("graph has no nodes", ...).
std::string fmt_ring_decomposer_error(const RingDecomposerError& error);

}  // namespace tarvex::ringdecomposer
