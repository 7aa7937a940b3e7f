#include "core/canon/stereo_group_places.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace tarvex::core {
namespace {

// Labels lie in [0, 2^62): room for every set a run can make, with the
// sums of two labels far from overflow.
constexpr int kLabelBits = 62;
constexpr std::int64_t kLabelSpace = std::int64_t{1} << kLabelBits;
// A window of 2^i labels may hold (2 / T)^i sets, T = 1.5, before the
// next larger window is relabelled instead.
constexpr double kWindowGrowth = 4.0 / 3.0;

}  // namespace

bool StereoGroupPlaces::SetOrder::operator()(const std::vector<std::int32_t>& a,
                                             const std::vector<std::int32_t>& b) const {
  const std::int32_t* const positions = *start;
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [&](std::int32_t x, std::int32_t y) { return positions[x] < positions[y]; });
}

void StereoGroupPlaces::reset(std::vector<std::vector<std::int32_t>> members) {
  members_ = std::move(members);
  clear_ordering();
}

void StereoGroupPlaces::clear() {
  members_.clear();
  clear_ordering();
}

void StereoGroupPlaces::clear_ordering() {
  ordered_ = false;
  cls_ = nullptr;
  start_ = nullptr;
  Sets none;
  sets_.swap(none);
  node_of_.clear();
  moved_.clear();
  moved_groups_.clear();
  changed_.clear();
  changed_groups_.clear();
  live_.clear();
}

void StereoGroupPlaces::member_classes(std::size_t group, std::vector<std::int32_t>& out) const {
  const std::int32_t* const classes = *cls_;
  const std::int32_t* const positions = *start_;
  out.clear();
  for (const std::int32_t x : members_[group]) out.push_back(classes[x]);
  std::sort(out.begin(), out.end(), [&](std::int32_t a, std::int32_t b) { return positions[a] < positions[b]; });
  out.erase(std::unique(out.begin(), out.end()), out.end());
}

std::vector<std::int32_t> StereoGroupPlaces::order_every_group(const std::int32_t* const* cls,
                                                               const std::int32_t* const* start) {
  clear_ordering();
  cls_ = cls;
  start_ = start;
  Sets ordered{SetOrder{start}};
  sets_.swap(ordered);
  const std::size_t count = members_.size();
  node_of_.resize(count);
  std::vector<std::int32_t> classes;
  for (std::size_t g = 0; g < count; ++g) {
    member_classes(g, classes);
    SetRef set = sets_.find(classes);
    if (set == sets_.end()) set = sets_.insert(std::make_pair(classes, Node{})).first;
    ++set->second.groups;
    node_of_[g] = set;
  }
  // Spread evenly, so that every gap holds as many later sets; every set is
  // listed, and the next ordering keeps those that are live.
  const std::int64_t step = kLabelSpace / static_cast<std::int64_t>(sets_.size() + 1);
  std::int64_t label = 0;
  for (SetRef set = sets_.begin(); set != sets_.end(); ++set) {
    set->second.label = label += step;
    set->second.listed = true;
    live_.push_back(set);
  }
  std::vector<std::int32_t> places(count);
  for (std::size_t g = 0; g < count; ++g) {
    places[g] = static_cast<std::int32_t>(node_of_[g]->second.label / step - 1);
  }
  moved_.assign(count, 0);
  changed_.assign(count, 0);
  ordered_ = true;
  return places;
}

void StereoGroupPlaces::list_if_live(SetRef set, const std::function<bool(std::int32_t)>& live_class) {
  if (set->second.listed || !std::ranges::any_of(set->first, live_class)) return;
  set->second.listed = true;
  live_.push_back(set);
}

StereoGroupPlaces::Renumbering StereoGroupPlaces::order_moved_groups(
    const std::function<bool(std::int32_t)>& live_class) {
  Renumbering out;
  for (const std::int32_t g : changed_groups_) changed_[g] = 0;
  changed_groups_.clear();
  std::ranges::sort(moved_groups_);
  std::vector<std::pair<std::int32_t, std::vector<std::int32_t>>> moves;
  std::vector<std::int32_t> classes;
  for (const std::int32_t g : moved_groups_) {
    moved_[g] = 0;
    member_classes(static_cast<std::size_t>(g), classes);
    if (classes == node_of_[g]->first) continue;
    moves.emplace_back(g, classes);
  }
  moved_groups_.clear();
  if (moves.empty()) return out;

  // The dense numbers before: of the moved groups, and of the live sets
  // (a listed set whose classes all became single atoms stays dead).
  const auto rank = [&](SetRef set) { return sets_.order_of_key(set->first); };
  std::vector<std::size_t> rank_before(moves.size());
  for (std::size_t k = 0; k < moves.size(); ++k) rank_before[k] = rank(node_of_[moves[k].first]);
  // Every group leaves its set first, and the sets left empty go, before
  // any joins its new one.
  std::vector<SetRef> emptied;
  for (const auto& [g, set] : moves) {
    const SetRef old = node_of_[g];
    if (--old->second.groups == 0) emptied.push_back(old);
  }
  std::vector<std::pair<SetRef, std::size_t>> live_before;
  std::erase_if(live_, [&](SetRef set) {
    const bool keep = set->second.groups > 0 && std::ranges::any_of(set->first, live_class);
    if (!keep) set->second.listed = false;
    return !keep;
  });
  live_before.reserve(live_.size());
  for (const SetRef set : live_) live_before.emplace_back(set, 0);
  // Ranks before: the emptied sets still count, as they did.
  for (auto& [set, before] : live_before) before = rank(set);
  for (const SetRef set : emptied) sets_.erase(set);
  for (auto& [g, set] : moves) {
    SetRef joined = sets_.find(set);
    if (joined == sets_.end()) {
      joined = sets_.insert(std::make_pair(std::move(set), Node{})).first;
      label_new_set(joined);
      list_if_live(joined, live_class);
    }
    ++joined->second.groups;
    node_of_[g] = joined;
    changed_[g] = 1;
    changed_groups_.push_back(g);
  }
  for (std::size_t k = 0; k < moves.size(); ++k) {
    const std::int32_t g = moves[k].first;
    (rank(node_of_[g]) != rank_before[k] ? out.renumbered : out.reordered).push_back(g);
  }
  for (const auto& [set, before] : live_before) {
    if (rank(set) != before) out.shifted.push_back(set);
  }
  return out;
}

// Labels a set just put in the order: midway between its neighbours where
// they leave room, else by relabelling evenly the smallest aligned window
// around it that is sparse enough.
void StereoGroupPlaces::label_new_set(SetRef set) {
  const bool first = set == sets_.begin();
  const auto next = std::next(set);
  const std::int64_t low = first ? -1 : std::prev(set)->second.label;
  const std::int64_t high = next == sets_.end() ? kLabelSpace : next->second.label;
  if (high - low >= 2) {
    set->second.label = low + (high - low) / 2;
    return;
  }
  const std::int64_t anchor = first ? 0 : low;
  for (int bits = 1;; ++bits) {
    const std::int64_t width = std::int64_t{1} << bits;
    const std::int64_t base = anchor & ~(width - 1);
    SetRef from = set;
    SetRef to = set;
    std::int64_t count = 1;
    while (from != sets_.begin() && std::prev(from)->second.label >= base) {
      --from;
      ++count;
    }
    while (std::next(to) != sets_.end() && std::next(to)->second.label < base + width) {
      ++to;
      ++count;
    }
    const bool sparse = count + 1 <= width && static_cast<double>(count) <= std::pow(kWindowGrowth, bits);
    if (!sparse && bits < kLabelBits) continue;
    const std::int64_t step = width / (count + 1);
    std::int64_t label = base;
    for (SetRef node = from;; ++node) {
      node->second.label = label += step;
      if (node == to) break;
    }
    return;
  }
}

}  // namespace tarvex::core
