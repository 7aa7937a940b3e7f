#include "core/aromaticity/kekulize_matching.hpp"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace tarvex::core {
namespace {

// Edmonds' blossom algorithm: a breadth-first search for an augmenting path
// from one unmatched root, contracting odd cycles (blossoms) into their base
// as they are found. Each search touches only the vertices its tree reaches
// and puts back just those, so on large fused systems (graphene, nanotubes),
// where augmenting paths stay short, matching costs close to linear time.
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
        on_path_(neighbours.size(), 0),
        touched_flag_(neighbours.size(), 0) {
    for (std::uint32_t v = 0; v < count_; ++v) base_[v] = v;
  }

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
      reset_touched();
    }
    return std::move(mate_);
  }

 private:
  void touch(std::uint32_t v) {
    if (touched_flag_[v] != 0) return;
    touched_flag_[v] = 1;
    touched_.push_back(v);
  }

  // Puts back the rows of every vertex the last search reached.
  void reset_touched() {
    for (const std::uint32_t v : touched_) {
      touched_flag_[v] = 0;
      in_tree_[v] = 0;
      parent_[v] = kUnmatched;
      base_[v] = v;
    }
    touched_.clear();
  }

  // The nearest common base of a and b on their alternating paths to the root.
  std::uint32_t common_base(std::uint32_t a, std::uint32_t b) {
    path_.clear();
    std::uint32_t found = kUnmatched;
    while (true) {
      a = base_[a];
      on_path_[a] = 1;
      path_.push_back(a);
      if (mate_[a] == kUnmatched) break;
      a = parent_[mate_[a]];
    }
    while (true) {
      b = base_[b];
      if (on_path_[b] != 0) {
        found = b;
        break;
      }
      b = parent_[mate_[b]];
    }
    for (const std::uint32_t v : path_) on_path_[v] = 0;
    return found;
  }

  void mark_path(std::uint32_t v, std::uint32_t blossom_base, std::uint32_t child) {
    while (base_[v] != blossom_base) {
      in_blossom_[base_[v]] = 1;
      in_blossom_[base_[mate_[v]]] = 1;
      parent_[v] = child;
      touch(v);
      child = mate_[v];
      v = parent_[mate_[v]];
    }
  }

  std::uint32_t find_augmenting_path(std::uint32_t root) {
    queue_.assign(1, root);
    std::size_t head = 0;
    in_tree_[root] = 1;
    touch(root);
    while (head < queue_.size()) {
      const std::uint32_t v = queue_[head++];
      for (const std::uint32_t to : neighbours_[v]) {
        if (to >= count_ || base_[v] == base_[to] || mate_[v] == to) continue;
        if (to == root || (mate_[to] != kUnmatched && parent_[mate_[to]] != kUnmatched)) {
          // An odd cycle: contract it into its base. Only vertices of the
          // tree can lie in it.
          const std::uint32_t blossom_base = common_base(v, to);
          mark_path(v, blossom_base, to);
          mark_path(to, blossom_base, v);
          // In ascending vertex order, the order the queue takes them in.
          blossom_.clear();
          for (const std::uint32_t i : touched_) {
            if (in_blossom_[base_[i]] != 0) blossom_.push_back(i);
          }
          std::sort(blossom_.begin(), blossom_.end());
          for (const std::uint32_t i : blossom_) {
            base_[i] = blossom_base;
            if (in_tree_[i] == 0) {
              in_tree_[i] = 1;
              queue_.push_back(i);
            }
          }
          for (const std::uint32_t i : touched_) in_blossom_[i] = 0;
        } else if (parent_[to] == kUnmatched) {
          parent_[to] = v;
          touch(to);
          if (mate_[to] == kUnmatched) return to;
          in_tree_[mate_[to]] = 1;
          touch(mate_[to]);
          queue_.push_back(mate_[to]);
        }
      }
    }
    reset_touched();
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
  std::vector<std::uint8_t> touched_flag_;
  std::vector<std::uint32_t> touched_;
  std::vector<std::uint32_t> path_;
  std::vector<std::uint32_t> queue_;
  std::vector<std::uint32_t> blossom_;
};

}  // namespace

std::optional<std::vector<std::uint32_t>> find_perfect_matching(
    const std::vector<std::vector<std::uint32_t>>& neighbours) {
  return BlossomMatcher(neighbours).run();
}

}  // namespace tarvex::core
