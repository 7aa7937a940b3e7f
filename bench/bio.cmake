tarvex_add_bench(bio_bench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bio_bench.cpp
  DEPS tarvex::bio tarvex::ops)

# The library's readers as a small shared library that bench/python_bio.py
# loads beside the module, to time both in one process.
add_library(bio_library_reads MODULE ${CMAKE_CURRENT_SOURCE_DIR}/bio_library_reads.cpp)
target_link_libraries(bio_library_reads PRIVATE tarvex::bio)
set_target_properties(bio_library_reads PROPERTIES PREFIX "" CXX_VISIBILITY_PRESET hidden
                                                   VISIBILITY_INLINES_HIDDEN ON)
target_link_options(bio_library_reads PRIVATE -Wl,--exclude-libs,ALL)
