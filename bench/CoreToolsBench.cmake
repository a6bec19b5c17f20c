# coretools_bench times the support library's file MD5 against md5sum and its resumable download
# from nginx-light against curl over one large file (see CoreToolsBench.cpp).
add_executable(coretools_bench ${CMAKE_CURRENT_LIST_DIR}/CoreToolsBench.cpp)
set_target_properties(coretools_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench
                                                 BUILD_RPATH "${TAVELO_BIN_DIR}")
target_link_libraries(coretools_bench PRIVATE tavelo_warnings coretools tavelo_bench_nginx Qt5::Network)
