tarvex_add_bench(rings_bench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/rings_bench.cpp
  DEPS tarvex::core tarvex::ops)
target_include_directories(rings_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests/cpp/core)
