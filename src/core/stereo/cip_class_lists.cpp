#include "core/stereo/cip_class_lists.hpp"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "base/interrupt.hpp"

namespace tarvex::core {

namespace {

// Whether this thread's refinements end at an interrupt (CipRefinementInterrupts).
thread_local bool stops_at_interrupt = false;

// A class: where it begins in the order (what entries compare), and where
// its atoms lie in the engine's member row, which keeps every class in one
// stretch but not in the classes' order.
struct Cell {
  std::uint32_t start = 0;
  std::uint32_t begin = 0;
  std::uint32_t size = 0;
  // Atoms of the pass's touched set, gathered at the end of the stretch.
  std::uint32_t touched = 0;
  // The entry of an untouched atom, standing for all the untouched ones.
  std::uint32_t shared_begin = 0;
  std::uint32_t shared_end = 0;
};

// A stretch of equal entries among a class's sorted touched atoms, or (with
// `kept`) the part that keeps the class's cell.
struct Part {
  std::uint32_t begin = 0;
  std::uint32_t size = 0;
  bool kept = false;
};

class ClassListEngine {
 public:
  explicit ClassListEngine(const CipClassListRows& rows) : rows_(rows) {}

  bool run(std::size_t max_passes) {
    const std::size_t n = rows_.order.size();
    if (n == 0) return true;
    cell_of_.resize(n);
    members_.resize(n);
    place_.resize(n);
    entry_begin_.resize(n);
    entry_end_.resize(n);
    stamp_.assign(n, 0);
    for (std::size_t p = 0; p < n; ++p) {
      const auto atom = static_cast<std::uint32_t>(rows_.order[p]);
      if (p == 0 || rows_.start[atom] != cells_.back().start) {
        cells_.push_back({rows_.start[atom], static_cast<std::uint32_t>(p), 0});
      }
      Cell& cell = cells_.back();
      ++cell.size;
      cell_of_[atom] = static_cast<std::uint32_t>(cells_.size() - 1);
      members_[p] = atom;
      place_[atom] = static_cast<std::uint32_t>(p);
    }
    for (const Cell& cell : cells_) tied_ += cell.size > 1 ? 1 : 0;
    first_touched();
    bool settled = false;
    for (std::size_t pass = 0; pass < max_passes && !settled; ++pass) {
      if (stops_at_interrupt && interrupt_requested()) break;
      settled = tied_ == 0 || !pass_splits();
    }
    settled = settled || tied_ == 0;
    for (std::size_t i = 0; i < n; ++i) rows_.start[i] = cells_[cell_of_[i]].start;
    return settled;
  }

 private:
  // The first pass makes the entries of every atom of the classes it looks
  // at, as a pass over stretches would: all tied classes, or from settled
  // classes only those next to a cut atom.
  void first_touched() {
    const std::size_t n = rows_.order.size();
    std::vector<std::uint8_t> looked(cells_.size(), 0);
    if (rows_.cut.empty()) {
      std::fill(looked.begin(), looked.end(), 1);
    } else {
      for (std::size_t i = 0; i < n; ++i) {
        if (rows_.cut[i] == 0) continue;
        for (std::uint32_t s = rows_.slot_offsets[i]; s < rows_.slot_offsets[i + 1]; ++s) {
          looked[cell_of_[rows_.slots[s].neighbor]] = 1;
        }
      }
    }
    for (std::size_t p = 0; p < n; ++p) {
      const std::uint32_t atom = members_[p];
      const Cell& cell = cells_[cell_of_[atom]];
      if (cell.size > 1 && looked[cell_of_[atom]] != 0) touched_.push_back(atom);
    }
  }

  // Atom i's entry (the head, then per neighbouring class, highest first,
  // its start plus one and the weight of the bonds to it, then a zero and
  // the hydrogen count), appended to `values_`.
  void make_entry(std::uint32_t i) {
    if (!rows_.head.empty()) values_.push_back(rows_.head[i]);
    const std::uint32_t degree = rows_.slot_offsets[i + 1] - rows_.slot_offsets[i];
    if (entry_runs_.size() < degree) entry_runs_.resize(degree);
    std::pair<std::int32_t, std::int32_t>* const runs = entry_runs_.data();
    std::size_t used = 0;
    for (std::uint32_t s = rows_.slot_offsets[i]; s < rows_.slot_offsets[i + 1]; ++s) {
      const CipSlot slot = rows_.slots[s];
      const auto value = static_cast<std::int32_t>(cells_[cell_of_[slot.neighbor]].start) + 1;
      std::size_t b = used;
      while (b > 0 && runs[b - 1].first < value) --b;
      if (b > 0 && runs[b - 1].first == value) {
        runs[b - 1].second += slot.weight;
        continue;
      }
      for (std::size_t k = used; k > b; --k) runs[k] = runs[k - 1];
      runs[b] = {value, slot.weight};
      ++used;
    }
    for (std::size_t k = 0; k < used; ++k) {
      values_.push_back(runs[k].first);
      values_.push_back(runs[k].second);
    }
    if (rows_.hydrogens[i] > 0) {
      values_.push_back(0);
      values_.push_back(rows_.hydrogens[i]);
    }
  }

  [[nodiscard]] std::span<const std::int32_t> entry(std::uint32_t begin, std::uint32_t end) const {
    return {values_.data() + begin, end - begin};
  }
  [[nodiscard]] std::span<const std::int32_t> entry_of(std::uint32_t atom) const {
    return entry(entry_begin_[atom], entry_end_[atom]);
  }

  static bool less(std::span<const std::int32_t> a, std::span<const std::int32_t> b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
  }
  static bool same(std::span<const std::int32_t> a, std::span<const std::int32_t> b) {
    return std::ranges::equal(a, b);
  }

  void put(std::uint32_t atom, std::uint32_t at) {
    members_[at] = atom;
    place_[atom] = at;
  }

  // One pass: gathers the touched atoms at the end of their classes, makes
  // their entries and one entry per class for its untouched atoms (all
  // against the classes the pass starts from), then splits. Gives whether
  // any class split.
  bool pass_splits() {
    active_.clear();
    for (const std::uint32_t atom : touched_) {
      const std::uint32_t id = cell_of_[atom];
      Cell& cell = cells_[id];
      if (cell.size == 1) continue;
      if (cell.touched == 0) active_.push_back(id);
      const std::uint32_t to = cell.begin + cell.size - 1 - cell.touched;
      const std::uint32_t from = place_[atom];
      const std::uint32_t other = members_[to];
      put(atom, to);
      put(other, from);
      ++cell.touched;
    }
    values_.clear();
    for (const std::uint32_t id : active_) {
      Cell& cell = cells_[id];
      const std::uint32_t end = cell.begin + cell.size;
      for (std::uint32_t p = end - cell.touched; p < end; ++p) {
        const std::uint32_t atom = members_[p];
        entry_begin_[atom] = static_cast<std::uint32_t>(values_.size());
        make_entry(atom);
        entry_end_[atom] = static_cast<std::uint32_t>(values_.size());
      }
      if (cell.touched < cell.size) {
        cell.shared_begin = static_cast<std::uint32_t>(values_.size());
        make_entry(members_[cell.begin]);
        cell.shared_end = static_cast<std::uint32_t>(values_.size());
      }
    }
    changed_.clear();
    bool grew = false;
    for (const std::uint32_t id : active_) grew = split(id) || grew;
    touched_.clear();
    ++epoch_;
    for (const std::uint32_t atom : changed_) {
      for (std::uint32_t s = rows_.slot_offsets[atom]; s < rows_.slot_offsets[atom + 1]; ++s) {
        const std::uint32_t neighbor = rows_.slots[s].neighbor;
        if (stamp_[neighbor] == epoch_) continue;
        stamp_[neighbor] = epoch_;
        touched_.push_back(neighbor);
      }
    }
    return grew;
  }

  // Splits class `id` by the entries of its touched atoms and the shared
  // entry of the rest, the parts in entry order from the class's start.
  // The atoms of every part but the largest are recorded as changed.
  bool split(std::uint32_t id) {
    const Cell cell = cells_[id];
    cells_[id].touched = 0;
    const std::uint32_t end = cell.begin + cell.size;
    const std::uint32_t touched_begin = end - cell.touched;
    std::uint32_t* const first = members_.data() + touched_begin;
    std::uint32_t* const last = members_.data() + end;
    std::sort(first, last,
              [&](std::uint32_t a, std::uint32_t b) { return less(entry_of(a), entry_of(b)); });
    runs_.clear();
    for (std::uint32_t p = touched_begin; p < end; ++p) {
      if (p == touched_begin || !same(entry_of(members_[p]), entry_of(members_[p - 1]))) {
        runs_.push_back({p, 0});
      }
      ++runs_.back().size;
    }
    const std::uint32_t untouched = cell.size - cell.touched;
    if (untouched > 0) {
      // The untouched atoms' part, joined by touched atoms of their entry,
      // keeps the cell; those atoms move next to the untouched ones.
      const auto shared = entry(cell.shared_begin, cell.shared_end);
      std::size_t at = 0;
      while (at < runs_.size() && less(entry_of(members_[runs_[at].begin]), shared)) ++at;
      Part kept{cell.begin, untouched, true};
      if (at < runs_.size() && same(entry_of(members_[runs_[at].begin]), shared)) {
        const Part equal = runs_[at];
        std::uint32_t* const equal_first = members_.data() + equal.begin;
        std::rotate(first, equal_first, equal_first + equal.size);
        for (std::size_t r = 0; r < at; ++r) runs_[r].begin += equal.size;
        kept.size += equal.size;
        runs_[at] = kept;
      } else {
        runs_.insert(runs_.begin() + static_cast<std::ptrdiff_t>(at), kept);
      }
    } else {
      // Every atom was touched: the largest part keeps the cell.
      std::size_t largest = 0;
      for (std::size_t r = 1; r < runs_.size(); ++r) {
        if (runs_[r].size > runs_[largest].size) largest = r;
      }
      runs_[largest].kept = true;
    }
    if (runs_.size() == 1) {
      for (std::uint32_t p = touched_begin; p < end; ++p) place_[members_[p]] = p;
      return false;
    }
    for (std::uint32_t p = touched_begin; p < end; ++p) place_[members_[p]] = p;
    // The part whose atoms count as unchanged: the largest, the kept one on
    // a tie, as it costs nothing per atom.
    std::size_t skipped = 0;
    for (std::size_t r = 0; r < runs_.size(); ++r) {
      if (runs_[r].kept) skipped = r;
    }
    for (std::size_t r = 0; r < runs_.size(); ++r) {
      if (runs_[r].size > runs_[skipped].size) skipped = r;
    }
    tied_ -= 1;
    std::uint32_t start = cell.start;
    for (std::size_t r = 0; r < runs_.size(); ++r) {
      const Part part = runs_[r];
      tied_ += part.size > 1 ? 1 : 0;
      if (part.kept) {
        cells_[id].start = start;
        cells_[id].begin = part.begin;
        cells_[id].size = part.size;
      } else {
        const auto fresh = static_cast<std::uint32_t>(cells_.size());
        cells_.push_back({start, part.begin, part.size});
        for (std::uint32_t p = part.begin; p < part.begin + part.size; ++p) {
          cell_of_[members_[p]] = fresh;
        }
      }
      if (r != skipped) {
        changed_.insert(changed_.end(), members_.begin() + part.begin,
                        members_.begin() + part.begin + part.size);
      }
      start += part.size;
    }
    return true;
  }

  const CipClassListRows& rows_;
  std::vector<Cell> cells_;
  std::vector<std::uint32_t> cell_of_;
  std::vector<std::uint32_t> members_;
  std::vector<std::uint32_t> place_;
  std::vector<std::uint32_t> touched_;
  std::vector<std::uint32_t> changed_;
  std::vector<std::uint32_t> active_;
  std::vector<std::uint32_t> stamp_;
  std::uint32_t epoch_ = 0;
  std::vector<std::int32_t> values_;
  std::vector<std::uint32_t> entry_begin_;
  std::vector<std::uint32_t> entry_end_;
  std::vector<Part> runs_;
  std::vector<std::pair<std::int32_t, std::int32_t>> entry_runs_;
  // Classes of more than one atom.
  std::size_t tied_ = 0;
};

}  // namespace

CipRefinementInterrupts::CipRefinementInterrupts(bool stop) : previous_(stops_at_interrupt) {
  stops_at_interrupt = stop;
}

CipRefinementInterrupts::~CipRefinementInterrupts() { stops_at_interrupt = previous_; }

bool refine_cip_class_lists(const CipClassListRows& rows, std::size_t max_passes) {
  ClassListEngine engine(rows);
  return engine.run(max_passes);
}

}  // namespace tarvex::core
