if(TARGET tarvex::batch)
  tarvex_add_bench(batch_bench
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/batch_bench.cpp
    DEPS tarvex::batch)
  target_compile_definitions(batch_bench PRIVATE
    TARVEX_SHARED_DATA_DIR="${PROJECT_SOURCE_DIR}/../shared/data")
endif()
