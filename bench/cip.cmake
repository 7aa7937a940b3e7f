if(TARGET tarvex::ops)
  tarvex_add_bench(cip_bench
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/cip_bench.cpp
    DEPS tarvex::ops)
  target_compile_definitions(cip_bench PRIVATE
    TARVEX_BENCH_DATA_DIR="${TARVEX_SHARED_DATA_FOLDER}")
endif()
