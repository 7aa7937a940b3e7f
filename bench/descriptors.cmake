if(TARGET tarvex::descriptors)
  tarvex_add_bench(descriptors_bench
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/descriptors_bench.cpp
    DEPS tarvex::descriptors tarvex::ops)
  target_compile_definitions(descriptors_bench PRIVATE
    TARVEX_SHARED_DATA_DIR="${TARVEX_SHARED_DATA_FOLDER}")
endif()
