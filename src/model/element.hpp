// The element vocabulary: atomic numbers 0 to 118 and their symbols.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tarvex::model {

// An atomic number from 0 (the dummy atom, symbol "*") to 118. A value above
// 118 is not an element and is never held by an Element.
class Element {
 public:
  static constexpr std::uint8_t max_atomic_number = 118;

  // The element, or nothing for a value above 118.
  static std::optional<Element> from_atomic_number(std::uint8_t atomic_number);

  // The atomic number of a symbol, or nothing. The lookup is exact and
  // case-sensitive ("Cl" is 17; "cl", "CL", " Cl" and "" are not symbols);
  // the placeholder symbols "Uut" and "Uup" give 113 and 115. Every reader
  // uses this one lookup.
  static std::optional<std::uint8_t> from_symbol(std::string_view symbol);

  [[nodiscard]] std::string_view symbol() const;
  [[nodiscard]] constexpr std::uint8_t atomic_number() const { return atomic_number_; }

  friend constexpr bool operator==(Element, Element) = default;

 private:
  constexpr explicit Element(std::uint8_t atomic_number) : atomic_number_(atomic_number) {}

  std::uint8_t atomic_number_;
};

}  // namespace tarvex::model
