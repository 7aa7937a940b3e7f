if(TARGET tarvex::smiles)
  tarvex_add_bench(smiles_read_bench
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/smiles_read_bench.cpp
    DEPS tarvex::smiles tarvex::core)
  target_include_directories(smiles_read_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests/cpp/smiles)
endif()
