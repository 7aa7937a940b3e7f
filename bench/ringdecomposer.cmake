tarvex_add_bench(ringdecomposer_bench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ringdecomposer_bench.cpp
  DEPS tarvex::ringdecomposer)
