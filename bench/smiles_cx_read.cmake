if(TARGET tarvex::ops)
  tarvex_add_bench(smiles_cx_read_bench
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/smiles_cx_read_bench.cpp
    DEPS tarvex::ops tarvex::smiles)
  target_include_directories(smiles_cx_read_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests/cpp/smiles)
endif()
