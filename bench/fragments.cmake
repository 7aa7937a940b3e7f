if(TARGET tarvex::ops)
  tarvex_add_bench(fragments_bench
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fragments_bench.cpp
    DEPS tarvex::ops)
endif()
