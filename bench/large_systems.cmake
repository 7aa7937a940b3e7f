tarvex_add_bench(large_systems_bench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/large_systems_bench.cpp
  DEPS tarvex::ops tarvex::smiles)
