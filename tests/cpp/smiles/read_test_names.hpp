// Short, stable names for table cases in test listings: the case's text with
// every byte outside a safe set shown as '_'.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

namespace tarvex::smiles::testing {

inline std::string case_label(std::string_view text) {
  constexpr std::string_view kSafe = "()=+@.%*:~/<>!,-[]";
  std::string label;
  for (char c : text.substr(0, 40)) {
    const bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    label += (alnum || kSafe.find(c) != std::string_view::npos) ? c : '_';
  }
  return label.empty() ? std::string("empty") : label;
}

}  // namespace tarvex::smiles::testing
