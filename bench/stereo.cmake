if(TARGET tarvex::ops)
  tarvex_add_bench(stereo_bench
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/stereo_bench.cpp
    DEPS tarvex::ops tarvex::core)
  target_include_directories(stereo_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests/cpp/core/stereo)
  target_compile_definitions(stereo_bench PRIVATE
    TARVEX_BENCH_DATA_DIR="${TARVEX_SHARED_DATA_FOLDER}")
endif()
