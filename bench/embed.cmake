tarvex_add_bench(embed_bench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/embed_bench.cpp
  DEPS tarvex::conformers tarvex::ops)
