// The aromaticity models, as the aromaticity errors name them.
#pragma once

#include <cstdint>
#include <string_view>

namespace tarvex::errors {

enum class AromaticityModel : std::uint8_t {
  Orvane = 0,
  Simple = 1,
  Mdl = 2,
  Mmff94 = 3,
  Custom = 4
};

// "Orvane", "Simple", "Mdl", "Mmff94", "Custom".
std::string_view name(AromaticityModel model);

}  // namespace tarvex::errors
