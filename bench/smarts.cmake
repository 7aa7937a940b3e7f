if(TARGET tarvex::smarts)
  tarvex_add_bench(smarts_bench
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/smarts_bench.cpp
    DEPS tarvex::smarts)
  target_compile_definitions(smarts_bench PRIVATE
    TARVEX_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
endif()
