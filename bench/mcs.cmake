if(TARGET tarvex::mcs AND TARGET tarvex::fingerprints)
  tarvex_add_bench(mcs_bench
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/mcs_bench.cpp
    DEPS tarvex::mcs tarvex::fingerprints tarvex::ops)
endif()
