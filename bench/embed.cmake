tarvex_add_bench(embed_bench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/embed_bench.cpp
  DEPS tarvex::conformers tarvex::ops)
target_compile_definitions(embed_bench PRIVATE
  TARVEX_SHARED_DATA_DIR="${TARVEX_SHARED_DATA_FOLDER}")
