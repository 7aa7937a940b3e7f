if(TARGET tarvex::ops)
  tarvex_add_bench(depict_bench
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/depict_bench.cpp
    DEPS tarvex::ops tarvex::depict)
endif()
