# library_query_bench fills the local goods list with 1,000 files and prints the median time of
# the player's code query (the code filter, newest first) over it; then the goods views' rows query
# over 1,000 goods files (copies of two generated containers) and 1,000 cloud goods.
# The goods set is shared with goods_pages_bench.
add_library(tavelo_goods_bench_set STATIC GoodsBenchSet.h GoodsBenchSet.cpp)
target_include_directories(tavelo_goods_bench_set PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(tavelo_goods_bench_set PRIVATE tavelo_warnings PUBLIC tavelo_library tavelo_library_test_files)
add_executable(library_query_bench LibraryQueryBench.cpp LibraryRowsBench.h LibraryRowsBench.cpp)
set_target_properties(library_query_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
target_link_libraries(library_query_bench PRIVATE tavelo_warnings tavelo_goods_bench_set)
target_include_directories(library_query_bench PRIVATE ${PROJECT_SOURCE_DIR})
# The container generators are found through TAVELO_SOURCE_DIR, as in the tests.
target_compile_definitions(library_query_bench PRIVATE TAVELO_BENCH_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
# goods_pages_bench builds the device page over the same goods set and times its first pictures
# and page changes.
add_executable(goods_pages_bench GoodsPagesBench.cpp)
set_target_properties(goods_pages_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
target_link_libraries(goods_pages_bench PRIVATE tavelo_warnings tavelo_goods_bench_set tavelo_ui)
target_compile_definitions(goods_pages_bench PRIVATE TAVELO_BENCH_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
# It also times the download page over the same set.
target_sources(goods_pages_bench PRIVATE DownloadPageBench.h DownloadPageBench.cpp PageBenchFigures.h)
