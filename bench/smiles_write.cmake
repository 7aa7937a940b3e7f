tarvex_add_bench(smiles_write_bench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/smiles_write_bench.cpp
  DEPS tarvex::smiles)
# The real molecule sets live in the shared data folder beside the checkout.
