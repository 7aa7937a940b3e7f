tarvex_add_bench(scaling_bench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/scaling_bench.cpp
  DEPS tarvex::ops)
