tarvex_add_bench(hydrogens_bench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/hydrogens_bench.cpp
  DEPS tarvex::core)
target_include_directories(hydrogens_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests/cpp/core)
