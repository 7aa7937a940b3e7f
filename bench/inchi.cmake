if(TARGET tarvex::inchi)
  tarvex_add_bench(inchi_bench
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/inchi_bench.cpp
    DEPS tarvex::inchi tarvex::ops)
  target_include_directories(inchi_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests/cpp/smiles)
endif()
