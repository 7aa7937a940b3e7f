if(TARGET tarvex::ops)
  tarvex_add_bench(perception_bench
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/perception_bench.cpp
    DEPS tarvex::ops tarvex::core)
endif()
