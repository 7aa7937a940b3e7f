if(TARGET tarvex::ops)
  tarvex_add_bench(cip_bench
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/cip_bench.cpp
    DEPS tarvex::ops)
endif()
