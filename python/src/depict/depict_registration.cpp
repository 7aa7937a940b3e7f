#include "python/src/depict/depict_registration.hpp"

#include "python/src/depict/coordinates_2d_binding.hpp"

namespace tarvex::py {
namespace {

constexpr RegistrationItem kCoordinate2dParamsRows[] = {
    class_item("Coordinate2DParams", &coordinate_2d_params_cell),
};

}  // namespace

RegistrationRows coordinate_2d_params_rows() { return kCoordinate2dParamsRows; }

}  // namespace tarvex::py
