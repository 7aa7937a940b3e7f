if(TARGET tarvex::search)
  tarvex_add_bench(search_bench
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/search_bench.cpp
    DEPS tarvex::search tarvex::ops)
endif()
