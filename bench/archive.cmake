tarvex_add_bench(archive_bench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/archive_bench.cpp
  DEPS tarvex::archive tarvex::ops)
