if(TARGET tarvex::fingerprints)
  tarvex_add_bench(fingerprints_bench
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fingerprints_bench.cpp
    DEPS tarvex::fingerprints tarvex::ops)
  target_compile_definitions(fingerprints_bench PRIVATE
    TARVEX_SHARED_DATA_DIR="${PROJECT_SOURCE_DIR}/../shared/data")
endif()
