if(TARGET tarvex::align)
  tarvex_add_bench(align_bench
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/align_bench.cpp
    DEPS tarvex::align tarvex::ops)
endif()
