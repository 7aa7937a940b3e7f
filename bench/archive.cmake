tarvex_add_bench(archive_bench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/archive_bench.cpp
  DEPS tarvex::archive tarvex::ops)
target_compile_definitions(archive_bench PRIVATE
  TARVEX_SHARED_DATA_DIR="${TARVEX_SHARED_DATA_FOLDER}")
