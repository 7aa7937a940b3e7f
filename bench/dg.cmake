if(TARGET tarvex::conformers)
  tarvex_add_bench(dg_bench
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/dg_bench.cpp
    DEPS tarvex::conformers tarvex::ops)
endif()
