if(TARGET tarvex::reactions)
  tarvex_add_bench(reactions_bench
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/reactions_bench.cpp
    DEPS tarvex::reactions tarvex::ops)
  target_compile_definitions(reactions_bench PRIVATE
    TARVEX_SHARED_DATA_DIR="${TARVEX_SHARED_DATA_FOLDER}")
endif()
