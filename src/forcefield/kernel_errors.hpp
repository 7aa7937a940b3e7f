// The error of the force-field kernel: every term list, the distance cache
// and the minimiser report in it. Its variants keep their declaration order
// (another error records a variant by its number), and its text is its
// structured form: the variant name alone, or the name followed by
// "{ field: value, ... }" with argument names shown by name.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/error_type.hpp"

namespace tarvex::forcefield {

// Which point of a distance lookup.
enum class PairArgument : std::uint8_t { I, J };
// Which point of a bond or pair term.
enum class BondArgument : std::uint8_t { First, Second };
// Which point of an angle term.
enum class AngleArgument : std::uint8_t { First, Second, Third };
// Which point of a torsion or out-of-plane term.
enum class TorsionArgument : std::uint8_t { First, Second, Third, Fourth };
// Which bound of an angle range.
enum class AngleBound : std::uint8_t { Minimum, Maximum };

std::string_view name(PairArgument argument);
std::string_view name(BondArgument argument);
std::string_view name(AngleArgument argument);
std::string_view name(TorsionArgument argument);
std::string_view name(AngleBound bound);

class KernelError final : public Error {
 public:
  TARVEX_ERROR_VARIANT(NoPoints, "NoPoints");
  TARVEX_ERROR_VARIANT(NoDistanceMatrix, "NoDistanceMatrix");
  TARVEX_ERROR_VARIANT(MatrixSizeMismatch, "MatrixSizeMismatch");
  TARVEX_ERROR_VARIANT(NotInitialized, "NotInitialized");
  TARVEX_ERROR_VARIANT(BadBounds, "BadBounds");
  TARVEX_ERROR_VARIANT(BadBondOrder, "BadBondOrder");
  TARVEX_ERROR_VARIANT(PositionCountMismatch,
                       "PositionCountMismatch {{ num_points: {num_points}, position_count: "
                       "{position_count} }}",
                       (std::uint32_t, num_points), (std::uint64_t, position_count));
  TARVEX_ERROR_VARIANT(IndexOutOfRange,
                       "IndexOutOfRange {{ argument: {argument}, index: {index}, upper_bound: "
                       "{upper_bound} }}",
                       (PairArgument, argument), (std::uint32_t, index),
                       (std::uint32_t, upper_bound));
  TARVEX_ERROR_VARIANT(BondIndexOutOfRange,
                       "BondIndexOutOfRange {{ argument: {argument}, index: {index}, upper_bound: "
                       "{upper_bound} }}",
                       (BondArgument, argument), (std::uint32_t, index),
                       (std::uint32_t, upper_bound));
  TARVEX_ERROR_VARIANT(AngleDegeneratePoints, "AngleDegeneratePoints");
  TARVEX_ERROR_VARIANT(AngleIndexOutOfRange,
                       "AngleIndexOutOfRange {{ argument: {argument}, index: {index}, "
                       "upper_bound: {upper_bound} }}",
                       (AngleArgument, argument), (std::uint32_t, index),
                       (std::uint32_t, upper_bound));
  TARVEX_ERROR_VARIANT(AngleBadOrder, "AngleBadOrder {{ order: {order} }}",
                       (std::uint32_t, order));
  TARVEX_ERROR_VARIANT(TorsionIndexOutOfRange,
                       "TorsionIndexOutOfRange {{ argument: {argument}, index: {index}, "
                       "upper_bound: {upper_bound} }}",
                       (TorsionArgument, argument), (std::uint32_t, index),
                       (std::uint32_t, upper_bound));
  TARVEX_ERROR_VARIANT(TorsionDegeneratePoints, "TorsionDegeneratePoints");
  TARVEX_ERROR_VARIANT(TorsionBadHybridizations, "TorsionBadHybridizations");
  TARVEX_ERROR_VARIANT(TorsionBadOrder, "TorsionBadOrder {{ order: {order} }}",
                       (std::uint32_t, order));
  TARVEX_ERROR_VARIANT(AngleOutOfRange, "AngleOutOfRange {{ bound: {bound} }}",
                       (AngleBound, bound));
  TARVEX_ERROR_VARIANT(AngleBoundsOrder, "AngleBoundsOrder");
  TARVEX_ERROR_VARIANT(PackedAngleBoundsOrder, "PackedAngleBoundsOrder");
  TARVEX_ERROR_VARIANT(TorsionBoundsOrder, "TorsionBoundsOrder");
  TARVEX_ERROR_VARIANT(BadIndex, "BadIndex");
  TARVEX_ERROR_VARIANT(OptimizerBadTolerance, "OptimizerBadTolerance");
  TARVEX_ERROR_VARIANT(OptimizerBadDirection, "OptimizerBadDirection");
  TARVEX_ERROR_VARIANT(BadFixedPoint, "BadFixedPoint {{ index: {index}, upper_bound: {upper_bound} }}",
                       (std::uint32_t, index), (std::uint32_t, upper_bound));
  TARVEX_ERROR_VARIANT(TransferPostcondition, "TransferPostcondition");
  TARVEX_ERROR_VARIANT(OopParametersMissing, "OopParametersMissing");
  TARVEX_ERROR_VARIANT(TorsionParametersOutsideDefinedSource,
                       "TorsionParametersOutsideDefinedSource");
  TARVEX_ERROR_VARIANT(TorsionAddressOutsideDefinedSource,
                       "TorsionAddressOutsideDefinedSource {{ index: {index}, buffer_len: "
                       "{buffer_len} }}",
                       (std::uint64_t, index), (std::uint64_t, buffer_len));
  TARVEX_ERROR_VARIANT(OopAddressOutsideDefinedSource,
                       "OopAddressOutsideDefinedSource {{ index: {index}, buffer_len: "
                       "{buffer_len} }}",
                       (std::uint64_t, index), (std::uint64_t, buffer_len));
  // A result that is not a finite number (an overflow of finite
  // coordinates): the energy, or one gradient component.
  TARVEX_ERROR_VARIANT(NonFiniteEnergy, "NonFiniteEnergy {{ energy: {energy} }}", (double, energy));
  TARVEX_ERROR_VARIANT(NonFiniteGradient,
                       "NonFiniteGradient {{ point: {point}, component: {component}, value: {value} }}",
                       (std::uint32_t, point), (std::uint32_t, component), (double, value));
  // A minimisation that a Ctrl-C ended (OnInterrupt::Fail); its coordinates
  // are as they were before it.
  TARVEX_ERROR_VARIANT(Interrupted, "Interrupted");
  using Variant =
      std::variant<NoPoints, NoDistanceMatrix, MatrixSizeMismatch, NotInitialized, BadBounds,
                   BadBondOrder, PositionCountMismatch, IndexOutOfRange, BondIndexOutOfRange,
                   AngleDegeneratePoints, AngleIndexOutOfRange, AngleBadOrder,
                   TorsionIndexOutOfRange, TorsionDegeneratePoints, TorsionBadHybridizations,
                   TorsionBadOrder, AngleOutOfRange, AngleBoundsOrder, PackedAngleBoundsOrder,
                   TorsionBoundsOrder, BadIndex, OptimizerBadTolerance, OptimizerBadDirection,
                   BadFixedPoint, TransferPostcondition, OopParametersMissing,
                   TorsionParametersOutsideDefinedSource, TorsionAddressOutsideDefinedSource,
                   OopAddressOutsideDefinedSource, NonFiniteEnergy, NonFiniteGradient, Interrupted>;
  TARVEX_ERROR_TYPE(KernelError);
};

}  // namespace tarvex::forcefield
