if(TARGET tarvex::ops)
  tarvex_add_bench(fragments_bench
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fragments_bench.cpp
    DEPS tarvex::ops)
  target_compile_definitions(fragments_bench PRIVATE
    TARVEX_BENCH_DATA_DIR="${TARVEX_SHARED_DATA_FOLDER}")
endif()
