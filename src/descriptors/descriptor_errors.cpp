/*
 * Builds the errors that descriptor kernels raise most, so a kernel can return one from a single
 * call. Each shorthand puts the descriptor's name first and moves a lower layer's error in as the
 * source. The two per-atom shorthands go through valence_failure, so a caller sees both as the
 * Valence case and must look at its source to tell them apart.
 */
#include "descriptors/descriptor_errors.hpp"

#include <string>
#include <utility>

#include "errors/error_type_impl.hpp"

namespace tarvex::descriptors {

// Writes the count when there is one and the word "no" otherwise: 3 rows against 5 read
// "connectivity path has 3 atom rows; expected 5", an absent count "has no atom rows; expected 5".
void DescriptorError::InvalidConnectivityPath::write_message(std::string& out) const {
  out += "descriptor `";
  out += function;
  out += "`: connectivity path has ";
  out += actual_rows ? std::to_string(*actual_rows) : std::string("no");
  out += " atom rows; expected ";
  out += std::to_string(expected_rows);
}

TARVEX_DEFINE_ERROR_TYPE(DescriptorSearchError);
TARVEX_DEFINE_ERROR_TYPE(DescriptorError);
TARVEX_DEFINE_ERROR_TYPE(DescriptorReadError);

DescriptorError count_overflow(std::string_view function, std::string_view field) {
  return DescriptorError::CountOverflow{function, field};
}

DescriptorError invalid_valence_rows(std::string_view function, std::string_view field,
                                     std::uint64_t actual, std::uint64_t expected) {
  return DescriptorError::InvalidValenceRows{function, field, actual, expected};
}

DescriptorError valence_failure(std::string_view function, model::AtomValenceError error) {
  return DescriptorError::Valence{function, std::move(error)};
}

// `atom` is the atom's id and not its position; it is rejected once it equals `count`, since ids
// start at 0.
DescriptorError atom_out_of_range(std::string_view function, std::uint64_t atom,
                                  std::uint64_t count) {
  return valence_failure(function,
                         model::AtomValenceError::AtomOutOfRange{model::AtomId(atom), count});
}

DescriptorError implicit_valence_unavailable(std::string_view function, std::uint64_t atom) {
  return valence_failure(
      function, model::AtomValenceError::ImplicitValenceCacheNotInitialized{model::AtomId(atom)});
}

DescriptorError search_failure(std::string_view function, DescriptorSearchError error) {
  return DescriptorError::Search{function, std::move(error)};
}

DescriptorError ring_failure(std::string_view function, errors::RingInfoError error) {
  return DescriptorError::Ring{function, std::move(error)};
}

}  // namespace tarvex::descriptors
