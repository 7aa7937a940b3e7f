# Compiler settings shared by every tarvex target.

# ccache caches files compiled with precompiled headers only when told that
# their macros and time stamps may be taken from the header as built.
find_program(TARVEX_CCACHE ccache)
if(TARVEX_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(tarvex_launcher ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=pch_defines,time_macros
      ${TARVEX_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${tarvex_launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${tarvex_launcher})
  set(TARVEX_OWN_LAUNCHER ON)
endif()

add_library(tarvex_options INTERFACE)
# -Wno-restrict, -Wno-stringop-overflow, -Wno-stringop-overread: g++ 12
# reports impossible overlaps and sizes inside inlined std::string code (known
# false positives of that release; the last two surface once the standard
# headers come from a precompiled header).
target_compile_options(tarvex_options INTERFACE -Wall -Wextra -Wno-unused-parameter -Wno-restrict
                       -Wno-stringop-overflow -Wno-stringop-overread)
if(TARVEX_SANITIZE)
  target_compile_options(tarvex_options INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(tarvex_options INTERFACE -fsanitize=address,undefined)
endif()

# The fuzz build (TARVEX_FUZZ, clang only) instruments every library for
# libFuzzer's coverage feedback and for AddressSanitizer and UBSan; a
# sanitizer finding aborts, so the fuzzer keeps the input as a reproducer.
# -O0 with line tables keeps the build cheap (half the compile time of -O1
# under the sanitizers) and the reports readable; the short run of every CI
# run is bound by the build, not by the inputs it tries.
if(TARVEX_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TARVEX_FUZZ needs clang (CMAKE_CXX_COMPILER=clang++-19)")
  endif()
  # The system headers' code is left out of UBSan and of the coverage
  # feedback (tests/fuzz/system_code.ignore says why), and LLVM's linker
  # links the one large executable (GNU ld takes minutes over its sections).
  target_compile_options(tarvex_options INTERFACE -O0 -gline-tables-only -fno-omit-frame-pointer
    -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
    -fsanitize-ignorelist=${PROJECT_SOURCE_DIR}/tests/fuzz/system_code.ignore
    -fsanitize-coverage-ignorelist=${PROJECT_SOURCE_DIR}/tests/fuzz/system_coverage.ignore
    -Wno-unknown-warning-option)
  target_link_options(tarvex_options INTERFACE -fsanitize=address,undefined -fuse-ld=lld)
endif()

include(TarvexPch)

# Library files per unity unit: fewer units cost less to compile, more of
# them keep both cores of a small machine busy on the largest libraries.
set(TARVEX_LIBRARY_UNITY_BATCH 8 CACHE STRING "Library files per unity-built unit (0: one unit)")

# tarvex_add_library(<component> [PCH std|library] SOURCES ... DEPS ...)
# One static library per component, namespace tarvex::<component>, headers
# included as "<component>/<concept>.hpp" from src/. PCH names the set of
# precompiled headers it uses: `library` (the default) holds base, the model
# and the error vocabulary, so the components below the vocabulary use `std`.
function(tarvex_add_library name)
  cmake_parse_arguments(ARG "" "PCH" "SOURCES;DEPS" ${ARGN})
  add_library(tarvex_${name} STATIC ${ARG_SOURCES})
  add_library(tarvex::${name} ALIAS tarvex_${name})
  target_include_directories(tarvex_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(tarvex_${name} PUBLIC tarvex_options ${ARG_DEPS})
  if(NOT ARG_PCH)
    set(ARG_PCH library)
  endif()
  tarvex_use_pch(tarvex_${name} tarvex_pch_${ARG_PCH})
  # The files of a library compile a few at a time as one unit (see the
  # build cost notes of docs/architecture.md: file-scope names differ across
  # a library's files). Relocatable: the generated units include the files by paths
  # relative to the checkout, so ccache finds them again in a fresh clone.
  set_target_properties(tarvex_${name} PROPERTIES UNITY_BUILD ${TARVEX_UNITY_BUILD}
                                                  UNITY_BUILD_BATCH_SIZE ${TARVEX_LIBRARY_UNITY_BATCH}
                                                  UNITY_BUILD_RELOCATABLE ON)
  # The files that define error types (`*error.cpp`, `*errors.cpp`) hold the
  # message, debug and field printing of every error kind: code that runs
  # only once something has failed, whose per-kind templates cost a third
  # less to compile at -O1 than at the build type's -O3. A file with its own
  # options compiles alone, outside the library's units.
  if(CMAKE_BUILD_TYPE STREQUAL "Release")
    foreach(source IN LISTS ARG_SOURCES)
      if(source MATCHES "errors?\\.cpp$")
        set_property(SOURCE ${source} APPEND PROPERTY COMPILE_OPTIONS -O1)
      endif()
    endforeach()
  endif()
endfunction()
