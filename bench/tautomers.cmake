if(TARGET tarvex::tautomers)
  tarvex_add_bench(tautomers_bench
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tautomers_bench.cpp
    DEPS tarvex::tautomers tarvex::ops)
endif()
