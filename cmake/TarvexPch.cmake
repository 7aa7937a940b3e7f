# Precompiled headers. Nearly every file includes the same standard headers,
# the model and the error vocabulary; parsing them once per build instead of
# once per file is most of what a cold build saves. Each set is built once by
# a small owner target and reused by every target of the same kind (library
# code with -fPIC, executables with -fPIE, the module with hidden symbols),
# and a set holds only headers of layers below the targets that use it, so it
# cannot hide an include that runs against the layer order.
#
# ccache caches files compiled with a precompiled header when its sloppiness
# allows it; the launcher set in TarvexCompiler.cmake does that.
option(TARVEX_PCH "Precompile the widely included headers" ON)

set(TARVEX_PCH_STD
  <algorithm> <array> <cmath> <compare> <concepts> <cstddef> <cstdint> <cstdlib> <expected>
  <functional> <initializer_list> <limits> <map> <memory> <new> <optional> <set> <span>
  <string> <string_view> <tuple> <type_traits> <utility> <variant> <vector>)

# Below src/core: base, the model and the error vocabulary most files meet.
set(TARVEX_PCH_LIBRARY ${TARVEX_PCH_STD}
  [["base/error.hpp"]] [["base/error_type.hpp"]]
  [["model/errors.hpp"]] [["model/topology.hpp"]] [["model/coordinates.hpp"]]
  [["model/molecule_properties.hpp"]] [["model/query.hpp"]] [["model/property_value.hpp"]]
  [["errors/error_type.hpp"]] [["errors/platform_errors.hpp"]] [["errors/property_errors.hpp"]]
  [["errors/ring_errors.hpp"]] [["errors/kekulize_errors.hpp"]] [["errors/stereo_errors.hpp"]]
  [["errors/stereo_assignment_errors.hpp"]] [["errors/sanitize_errors.hpp"]]
  [["errors/core_errors.hpp"]] [["errors/hydrogen_errors.hpp"]])

# tarvex_pch_owner(<name> [EXECUTABLE] HEADERS ... DEPS ...)
# An object library of one empty file that builds the precompiled headers.
function(tarvex_pch_owner name)
  cmake_parse_arguments(ARG "EXECUTABLE" "" "HEADERS;DEPS" ${ARGN})
  if(NOT TARVEX_PCH)
    return()
  endif()
  add_library(${name} OBJECT ${PROJECT_SOURCE_DIR}/cmake/pch_owner.cpp)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PRIVATE tarvex_options ${ARG_DEPS})
  if(ARG_EXECUTABLE)
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    target_compile_options(${name} PRIVATE -fPIE)
  endif()
  target_precompile_headers(${name} PRIVATE ${ARG_HEADERS})
endfunction()

# tarvex_use_pch(<target> <owner>)
function(tarvex_use_pch target owner)
  if(TARVEX_PCH)
    target_precompile_headers(${target} REUSE_FROM ${owner})
  endif()
endfunction()

tarvex_pch_owner(tarvex_pch_std HEADERS ${TARVEX_PCH_STD})
tarvex_pch_owner(tarvex_pch_library HEADERS ${TARVEX_PCH_LIBRARY})
