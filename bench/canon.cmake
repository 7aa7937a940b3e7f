tarvex_add_bench(canon_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/canon_bench.cpp DEPS tarvex::core)
