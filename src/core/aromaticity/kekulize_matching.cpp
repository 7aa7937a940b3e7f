#include "core/aromaticity/kekulize_matching.hpp"

#include <algorithm>
#include <cstddef>
#include <deque>
#include <utility>

namespace tarvex::core {
namespace {

// Edmonds' blossom algorithm: a breadth-first search for an augmenting path
// from one unmatched root, contracting odd cycles (blossoms) into their base
// as they are found.
class BlossomMatcher {
 public:
  explicit BlossomMatcher(const std::vector<std::vector<std::uint32_t>>& neighbours)
      : neighbours_(neighbours),
        count_(static_cast<std::uint32_t>(neighbours.size())),
        mate_(neighbours.size(), kUnmatched),
        parent_(neighbours.size(), kUnmatched),
        base_(neighbours.size(), 0),
        in_tree_(neighbours.size(), 0),
        in_blossom_(neighbours.size(), 0),
        on_path_(neighbours.size(), 0) {}

  std::optional<std::vector<std::uint32_t>> run() {
    if (count_ % 2 != 0) return std::nullopt;
    for (std::uint32_t v = 0; v < count_; ++v) {
      if (mate_[v] != kUnmatched) continue;
      for (const std::uint32_t w : neighbours_[v]) {
        if (w < count_ && w != v && mate_[w] == kUnmatched) {
          mate_[v] = w;
          mate_[w] = v;
          break;
        }
      }
    }
    for (std::uint32_t root = 0; root < count_; ++root) {
      if (mate_[root] != kUnmatched) continue;
      const std::uint32_t end = find_augmenting_path(root);
      // A vertex that no augmenting path reaches stays unmatched in every
      // larger matching: no perfect matching exists.
      if (end == kUnmatched) return std::nullopt;
      augment(end);
    }
    return std::move(mate_);
  }

 private:
  // The nearest common base of a and b on their alternating paths to the root.
  std::uint32_t common_base(std::uint32_t a, std::uint32_t b) {
    std::fill(on_path_.begin(), on_path_.end(), 0);
    while (true) {
      a = base_[a];
      on_path_[a] = 1;
      if (mate_[a] == kUnmatched) break;
      a = parent_[mate_[a]];
    }
    while (true) {
      b = base_[b];
      if (on_path_[b] != 0) return b;
      b = parent_[mate_[b]];
    }
  }

  void mark_path(std::uint32_t v, std::uint32_t blossom_base, std::uint32_t child) {
    while (base_[v] != blossom_base) {
      in_blossom_[base_[v]] = 1;
      in_blossom_[base_[mate_[v]]] = 1;
      parent_[v] = child;
      child = mate_[v];
      v = parent_[mate_[v]];
    }
  }

  std::uint32_t find_augmenting_path(std::uint32_t root) {
    std::fill(in_tree_.begin(), in_tree_.end(), 0);
    std::fill(parent_.begin(), parent_.end(), kUnmatched);
    for (std::uint32_t v = 0; v < count_; ++v) base_[v] = v;
    std::deque<std::uint32_t> queue{root};
    in_tree_[root] = 1;
    while (!queue.empty()) {
      const std::uint32_t v = queue.front();
      queue.pop_front();
      for (const std::uint32_t to : neighbours_[v]) {
        if (to >= count_ || base_[v] == base_[to] || mate_[v] == to) continue;
        if (to == root || (mate_[to] != kUnmatched && parent_[mate_[to]] != kUnmatched)) {
          // An odd cycle: contract it into its base.
          const std::uint32_t blossom_base = common_base(v, to);
          std::fill(in_blossom_.begin(), in_blossom_.end(), 0);
          mark_path(v, blossom_base, to);
          mark_path(to, blossom_base, v);
          for (std::uint32_t i = 0; i < count_; ++i) {
            if (in_blossom_[base_[i]] == 0) continue;
            base_[i] = blossom_base;
            if (in_tree_[i] == 0) {
              in_tree_[i] = 1;
              queue.push_back(i);
            }
          }
        } else if (parent_[to] == kUnmatched) {
          parent_[to] = v;
          if (mate_[to] == kUnmatched) return to;
          in_tree_[mate_[to]] = 1;
          queue.push_back(mate_[to]);
        }
      }
    }
    return kUnmatched;
  }

  // Flips the matched and unmatched edges along the path ending at `end`.
  void augment(std::uint32_t end) {
    std::uint32_t v = end;
    while (v != kUnmatched) {
      const std::uint32_t previous = parent_[v];
      const std::uint32_t next = mate_[previous];
      mate_[v] = previous;
      mate_[previous] = v;
      v = next;
    }
  }

  const std::vector<std::vector<std::uint32_t>>& neighbours_;
  std::uint32_t count_;
  std::vector<std::uint32_t> mate_;
  std::vector<std::uint32_t> parent_;
  std::vector<std::uint32_t> base_;
  std::vector<std::uint8_t> in_tree_;
  std::vector<std::uint8_t> in_blossom_;
  std::vector<std::uint8_t> on_path_;
};

}  // namespace

std::optional<std::vector<std::uint32_t>> find_perfect_matching(
    const std::vector<std::vector<std::uint32_t>>& neighbours) {
  return BlossomMatcher(neighbours).run();
}

}  // namespace tarvex::core
