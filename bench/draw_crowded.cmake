if(TARGET tarvex::draw AND TARGET tarvex::ops)
  tarvex_add_bench(draw_crowded_bench
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/draw_crowded_bench.cpp
    DEPS tarvex::draw tarvex::ops)
endif()
