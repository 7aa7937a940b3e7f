/*
 * Recycles one spare block of rows per thread: the first copy_of takes it if it is there, the
 * destructor gives rows back, and a move hands that duty to the new object.
 */
#include "molfile/working_topology.hpp"

#include <optional>
#include <utility>

#include "base/thread_rows.hpp"

namespace tarvex::molfile {

namespace {

std::optional<model::TopologyBlock>& spare() {
  thread_local std::optional<model::TopologyBlock> rows;
  return rows;
}

bool too_large_to_keep(const model::TopologyBlock& block) {
  return block.atoms.capacity() > kKeptRowEntries || block.bonds.capacity() > kKeptRowEntries ||
         block.adjacency.entries.size() > 2 * kKeptRowEntries;
}

}  // namespace

WorkingTopology::WorkingTopology(WorkingTopology&& other) noexcept
    : block_(std::move(other.block_)), kept_(other.kept_) {
  // Without this the moved-from object would offer its leftover rows as the spare when it is
  // destroyed.
  other.kept_ = false;
}

WorkingTopology::~WorkingTopology() {
  if (!kept_ || too_large_to_keep(block_)) return;
  std::optional<model::TopologyBlock>& rows = spare();
  // With two objects alive at once, the first destroyed fills the spare and the other's rows are
  // released.
  if (!rows) rows.emplace(std::move(block_));
}

model::TopologyBlock& WorkingTopology::copy_of(const model::TopologyBlock& source) {
  if (!kept_) {
    if (std::optional<model::TopologyBlock>& rows = spare()) {
      block_ = std::move(*rows);
      rows.reset();
    }
    kept_ = true;
  }
  block_ = source;
  return block_;
}

}  // namespace tarvex::molfile
