if(TARGET tarvex::ops)
  tarvex_add_bench(depict_bench
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/depict_bench.cpp
    DEPS tarvex::ops tarvex::depict)
  target_compile_definitions(depict_bench PRIVATE
    TARVEX_BENCH_DATA_DIR="${TARVEX_SHARED_DATA_FOLDER}")
endif()
