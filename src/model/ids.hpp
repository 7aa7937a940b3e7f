// Row identifiers of a topology.
//
// Each id wraps one unsigned 64-bit row index. In a valid topology the id of
// every row equals its position in its list, so an id is also the row's index.
// Debug forms read "AtomId(5)", "BondId(2)", "SubstanceGroupId(0)".
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace tarvex::model {

struct AtomId {
  std::uint64_t value = 0;

  constexpr AtomId() = default;
  constexpr explicit AtomId(std::uint64_t index) : value(index) {}
  [[nodiscard]] constexpr std::size_t index() const { return static_cast<std::size_t>(value); }
  friend constexpr auto operator<=>(AtomId, AtomId) = default;
};

struct BondId {
  std::uint64_t value = 0;

  constexpr BondId() = default;
  constexpr explicit BondId(std::uint64_t index) : value(index) {}
  [[nodiscard]] constexpr std::size_t index() const { return static_cast<std::size_t>(value); }
  friend constexpr auto operator<=>(BondId, BondId) = default;
};

struct SubstanceGroupId {
  std::uint64_t value = 0;

  constexpr SubstanceGroupId() = default;
  constexpr explicit SubstanceGroupId(std::uint64_t index) : value(index) {}
  [[nodiscard]] constexpr std::size_t index() const { return static_cast<std::size_t>(value); }
  friend constexpr auto operator<=>(SubstanceGroupId, SubstanceGroupId) = default;
};

// "AtomId(5)".
std::string debug_string(AtomId id);
// "BondId(2)".
std::string debug_string(BondId id);
// "SubstanceGroupId(3)".
std::string debug_string(SubstanceGroupId id);

// "Some(AtomId(3))" or "None".
std::string debug_string(std::optional<AtomId> id);
std::string debug_string(std::optional<BondId> id);
std::string debug_string(std::optional<SubstanceGroupId> id);

// "[AtomId(3), AtomId(7)]", "[]" when empty.
std::string debug_string(std::span<const AtomId> ids);
std::string debug_string(std::span<const BondId> ids);

// "(AtomId(a), AtomId(b))": an endpoint pair.
std::string debug_string(AtomId first, AtomId second);

}  // namespace tarvex::model

template <>
struct std::hash<tarvex::model::AtomId> {
  std::size_t operator()(tarvex::model::AtomId id) const noexcept {
    return std::hash<std::uint64_t>{}(id.value);
  }
};

template <>
struct std::hash<tarvex::model::BondId> {
  std::size_t operator()(tarvex::model::BondId id) const noexcept {
    return std::hash<std::uint64_t>{}(id.value);
  }
};

template <>
struct std::hash<tarvex::model::SubstanceGroupId> {
  std::size_t operator()(tarvex::model::SubstanceGroupId id) const noexcept {
    return std::hash<std::uint64_t>{}(id.value);
  }
};
