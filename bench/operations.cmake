if(TARGET tarvex::ops)
  tarvex_add_bench(operations_bench
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/operations_bench.cpp
    DEPS tarvex::ops)
  target_compile_definitions(operations_bench PRIVATE
    TARVEX_BENCH_DATA_DIR="${TARVEX_SHARED_DATA_FOLDER}")
endif()
