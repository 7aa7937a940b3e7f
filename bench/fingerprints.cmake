if(TARGET tarvex::fingerprints)
  tarvex_add_bench(fingerprints_bench
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fingerprints_bench.cpp
    DEPS tarvex::fingerprints tarvex::ops)
endif()
