tarvex_add_bench(canon_after_large_bench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/canon_after_large_bench.cpp
  DEPS tarvex::smiles)
