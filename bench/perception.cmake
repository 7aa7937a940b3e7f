if(TARGET tarvex::ops)
  tarvex_add_bench(perception_bench
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/perception_bench.cpp
    DEPS tarvex::ops tarvex::core)
  target_compile_definitions(perception_bench PRIVATE
    TARVEX_BENCH_DATA_DIR="${TARVEX_SHARED_DATA_FOLDER}")
endif()
