tarvex_add_bench(sanitize_bench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/sanitize_bench.cpp
  DEPS tarvex::core)
target_include_directories(sanitize_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests/cpp/core)
