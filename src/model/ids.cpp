/*
 * Builds the debug texts of row ids, alone, optional, in lists and as endpoint pairs. The
 * overloads for one id put the type name around the number through wrapped, and the compound forms
 * call those overloads for each id, so the spelling of an id is decided in one place.
 */
#include "model/ids.hpp"

namespace tarvex::model {
namespace {

std::string wrapped(std::string_view type, std::uint64_t index) {
  std::string out(type);
  out += '(';
  out += std::to_string(index);
  out += ')';
  return out;
}

template <class Id>
std::string optional_form(std::optional<Id> id) {
  if (!id) return "None";
  std::string out = "Some(";
  // Picks the overload for a plain id: an exact match wins over the implicit conversion to
  // std::optional, so this does not recurse.
  out += debug_string(*id);
  out += ')';
  return out;
}

template <class Id>
std::string list_form(std::span<const Id> ids) {
  std::string out = "[";
  for (std::size_t i = 0; i < ids.size(); ++i) {
    // The separator goes before each item but the first, so no comma trails.
    if (i > 0) out += ", ";
    out += debug_string(ids[i]);
  }
  out += "]";
  return out;
}

}  // namespace

std::string debug_string(AtomId id) { return wrapped("AtomId", id.value); }
std::string debug_string(BondId id) { return wrapped("BondId", id.value); }
std::string debug_string(SubstanceGroupId id) { return wrapped("SubstanceGroupId", id.value); }

std::string debug_string(std::optional<AtomId> id) { return optional_form(id); }
std::string debug_string(std::optional<BondId> id) { return optional_form(id); }
std::string debug_string(std::optional<SubstanceGroupId> id) { return optional_form(id); }

std::string debug_string(std::span<const AtomId> ids) { return list_form(ids); }
std::string debug_string(std::span<const BondId> ids) { return list_form(ids); }

std::string debug_string(AtomId first, AtomId second) {
  std::string out = "(";
  out += debug_string(first);
  out += ", ";
  out += debug_string(second);
  out += ')';
  return out;
}

}  // namespace tarvex::model
