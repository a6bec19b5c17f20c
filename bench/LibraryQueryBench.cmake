# library_query_bench fills the local goods list with 1,000 files and prints the median time of
# the player's code query (the code filter, newest first) over it.
add_executable(library_query_bench LibraryQueryBench.cpp)
set_target_properties(library_query_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
target_link_libraries(library_query_bench PRIVATE tavelo_warnings tavelo_library)
