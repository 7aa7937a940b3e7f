if(TARGET tarvex::batch)
  tarvex_add_bench(batch_bench
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/batch_bench.cpp
    DEPS tarvex::batch)
endif()
