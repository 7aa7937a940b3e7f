if(TARGET tarvex::reactions)
  tarvex_add_bench(reactions_bench
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/reactions_bench.cpp
    DEPS tarvex::reactions tarvex::ops)
endif()
