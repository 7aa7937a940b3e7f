// The parameter classes of the perception, sanitization and hydrogen
// methods of Molecule, and the sanitize stage mask SanitizeOperations.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "python/src/machinery/class_machinery.hpp"
#include "core/hydrogens/hydrogens.hpp"
#include "ops/ops.hpp"

namespace tarvex::py {

// The sanitize stage mask; ALL (0x0FFFFFFF) is the default everywhere.
inline constexpr std::uint32_t kSanitizeAll = 0x0FFFFFFF;

struct SanitizeParamsRecord {
  std::uint32_t operations = kSanitizeAll;
};

// The hydrogen operations' own records.
using AddHsRecord = core::AddHsParams;
using RemoveHsRecord = core::RemoveHsParams;

ClassTypeCell& valence_params_cell();
ClassTypeCell& aromaticity_params_cell();
ClassTypeCell& kekulize_params_cell();
ClassTypeCell& ring_search_params_cell();
ClassTypeCell& sanitize_params_cell();
ClassTypeCell& sanitize_operations_cell();
ClassTypeCell& add_hs_params_cell();
ClassTypeCell& remove_hs_params_cell();
ClassTypeCell& structure_tag_params_cell();  // structure_tag_methods.cpp

// The record of a `params` argument: the class check and a shared borrow,
// failures noted with the argument name. Nothing with the error set.
std::optional<ops::ValenceParams> valence_params_argument(PyObject* object, const char* argument);
std::optional<ops::AromaticityParams> aromaticity_params_argument(PyObject* object,
                                                                  const char* argument);
std::optional<ops::KekulizeParams> kekulize_params_argument(PyObject* object, const char* argument);
std::optional<ops::RingSearchParams> ring_search_params_argument(PyObject* object,
                                                                 const char* argument);
std::optional<SanitizeParamsRecord> sanitize_params_argument(PyObject* object,
                                                             const char* argument);
std::optional<AddHsRecord> add_hs_params_argument(PyObject* object, const char* argument);
std::optional<RemoveHsRecord> remove_hs_params_argument(PyObject* object, const char* argument);

}  // namespace tarvex::py
