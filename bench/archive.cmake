tarvex_add_bench(archive_bench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/archive_bench.cpp
  DEPS tarvex::archive tarvex::ops)
# The real molecule sets live in the shared data folder beside the checkout.
target_compile_definitions(archive_bench PRIVATE
  TARVEX_SHARED_DATA_DIR="${PROJECT_SOURCE_DIR}/../shared/data")
