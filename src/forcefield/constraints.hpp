// Flat-bottom restraints for any three-dimensional force field: a distance
// between two points kept inside a range, an angle at an apex point kept
// inside a range. Inside its range a record adds nothing; outside it adds a
// harmonic penalty on the excess (distances 0.5 k (d - b)^2 in angstrom,
// angles k (theta - b)^2 in degrees). Equal bounds make a harmonic spring.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/unset_allocator.hpp"
#include "forcefield/kernel.hpp"

namespace tarvex::forcefield {

struct DistanceConstraint {
  double min_distance = 0.0;
  double max_distance = 0.0;
  double force_constant = 0.0;
  std::uint32_t atom1 = 0;
  std::uint32_t atom2 = 0;
};

struct AngleConstraint {
  double min_angle = 0.0;  // degrees
  double max_angle = 0.0;
  double force_constant = 0.0;
  std::uint32_t atom1 = 0;
  std::uint32_t atom2 = 0;  // apex
  std::uint32_t atom3 = 0;
};

// A field that refines a conformer holds a record for every pair of atoms,
// and a minimisation evaluates it hundreds of times at points that differ
// little. Each full pass over the records in three dimensions therefore
// also notes the records that lie within twice a skin width of leaving
// their range (or outside it), with the coordinates of that pass; while no
// point has moved more than the skin width since, no other record can have
// left its range, and the evaluations read the noted records only. They
// find the same records outside their range, in the same order, so the
// sums are the same bit for bit. The note belongs to the record list it
// was made for: records are not edited in place between evaluations (a
// new or resized list is noticed and starts a new note).
class DistanceConstraintTerms final : public ForceFieldContribution {
 public:
  std::vector<DistanceConstraint> constraints;

  [[nodiscard]] std::expected<double, KernelError> energy(const ForceFieldView& view) const override;
  [[nodiscard]] std::expected<void, KernelError> gradient(const ForceFieldView& view,
                                                          std::span<double> grad) const override;
  [[nodiscard]] std::unique_ptr<ForceFieldContribution> clone() const override;
  [[nodiscard]] std::expected<double, KernelError> energy_and_gradient(const ForceFieldView& view,
                                                                       std::span<double> grad) const override;
  [[nodiscard]] bool shares_energy_and_gradient_walk() const override { return true; }

  // A full pass sizes its lists for every record and writes each entry it
  // keeps before cutting the list to those, so their growth leaves the new
  // entries unset.
  using NoteIndices = std::vector<std::uint32_t, base::UnsetAllocator<std::uint32_t>>;

  struct NearRecords {
    const DistanceConstraint* records = nullptr;
    std::size_t record_count = 0;
    std::uint32_t num_points = 0;
    std::vector<double> reference;  // the coordinates of the pass that made the note
    NoteIndices near;  // record indices in increasing order
    NoteIndices wide;  // the same within the wider skin
  };
  // How far the note reaches for a view: its near list, only its wide list,
  // or neither.
  enum class NoteReach : std::uint8_t { None, Near, Wide };

 private:
  [[nodiscard]] NoteReach note_reach(const ForceFieldView& view) const;
  // One thread at a time evaluates a force field (kernel.hpp), so the note
  // needs no lock.
  mutable NearRecords near_;
};

// A record naming a point outside the view is refused with
// `AngleIndexOutOfRange` rather than read past the coordinates.
class AngleConstraintTerms final : public ForceFieldContribution {
 public:
  std::vector<AngleConstraint> constraints;

  [[nodiscard]] std::expected<double, KernelError> energy(const ForceFieldView& view) const override;
  [[nodiscard]] std::expected<void, KernelError> gradient(const ForceFieldView& view,
                                                          std::span<double> grad) const override;
  [[nodiscard]] std::unique_ptr<ForceFieldContribution> clone() const override;
};

}  // namespace tarvex::forcefield
