tarvex_add_bench(bio_bench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bio_bench.cpp
  DEPS tarvex::bio tarvex::ops)
target_compile_definitions(bio_bench PRIVATE
  TARVEX_SHARED_DATA_FOLDER="${TARVEX_SHARED_DATA_FOLDER}")
