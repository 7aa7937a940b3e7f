if(TARGET tarvex::forcefield)
  tarvex_add_bench(forcefield_bench
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/forcefield_bench.cpp
    DEPS tarvex::forcefield tarvex::ops)
endif()
