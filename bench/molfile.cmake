tarvex_add_bench(molfile_bench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/molfile_bench.cpp
  DEPS tarvex::ops)
target_include_directories(molfile_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests/cpp/molfile)
