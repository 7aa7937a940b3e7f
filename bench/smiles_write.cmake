tarvex_add_bench(smiles_write_bench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/smiles_write_bench.cpp
  DEPS tarvex::smiles)
