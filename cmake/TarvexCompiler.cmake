# Compiler settings shared by every tarvex target.

find_program(TARVEX_CCACHE ccache)
if(TARVEX_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(CMAKE_C_COMPILER_LAUNCHER ${TARVEX_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${TARVEX_CCACHE})
endif()

add_library(tarvex_options INTERFACE)
# -Wno-restrict: g++ 12 reports impossible overlaps inside std::string
# concatenation (a known false positive of that release).
target_compile_options(tarvex_options INTERFACE -Wall -Wextra -Wno-unused-parameter -Wno-restrict)
if(TARVEX_SANITIZE)
  target_compile_options(tarvex_options INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(tarvex_options INTERFACE -fsanitize=address,undefined)
endif()

# tarvex_add_library(<component> SOURCES ... DEPS ...)
# One static library per component, namespace tarvex::<component>, headers
# included as "<component>/<concept>.hpp" from src/.
function(tarvex_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(tarvex_${name} STATIC ${ARG_SOURCES})
  add_library(tarvex::${name} ALIAS tarvex_${name})
  target_include_directories(tarvex_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(tarvex_${name} PUBLIC tarvex_options ${ARG_DEPS})
endfunction()
