if(TARGET tarvex::ops)
  tarvex_add_bench(operations_bench
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/operations_bench.cpp
    DEPS tarvex::ops)
endif()
