// The working copy of a molecule that a block writer writes when the output
// changes it (kekulized bonds, bond directions dropped).
//
// Its rows come from a spare the thread keeps: copying a molecule into them
// reuses their storage (a drug-sized molecule is then copied without
// allocating), and they go back to the thread when the working copy is
// dropped. A copy taken while the spare is out (a block written inside
// another) has rows of its own; rows grown beyond kKeptRowEntries entries are
// released instead of kept.
#pragma once

#include "model/topology.hpp"

namespace tarvex::molfile {

class WorkingTopology {
 public:
  WorkingTopology() = default;
  WorkingTopology(WorkingTopology&& other) noexcept;
  WorkingTopology& operator=(WorkingTopology&& other) = delete;
  WorkingTopology(const WorkingTopology&) = delete;
  WorkingTopology& operator=(const WorkingTopology&) = delete;
  ~WorkingTopology();

  // The rows, made a copy of `source`.
  model::TopologyBlock& copy_of(const model::TopologyBlock& source);

  [[nodiscard]] const model::TopologyBlock& block() const { return block_; }
  model::TopologyBlock& block() { return block_; }

 private:
  model::TopologyBlock block_;
  // The rows were taken from the thread's spare (or are to go to it).
  bool kept_ = false;
};

}  // namespace tarvex::molfile
