if(TARGET tarvex::descriptors)
  tarvex_add_bench(descriptors_bench
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/descriptors_bench.cpp
    DEPS tarvex::descriptors tarvex::ops)
endif()
