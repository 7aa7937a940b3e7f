if(TARGET tarvex::ops)
  tarvex_add_bench(stereo_bench
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/stereo_bench.cpp
    DEPS tarvex::ops tarvex::core)
  target_include_directories(stereo_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests/cpp/core/stereo)
endif()
