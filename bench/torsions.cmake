if(TARGET tarvex::conformers)
  tarvex_add_bench(torsions_bench
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/torsions_bench.cpp
    DEPS tarvex::conformers tarvex::ops)
endif()
