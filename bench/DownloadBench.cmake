# download_bench serves a file from Debian's nginx-light on loopback and times the ranged
# downloader against curl, fresh and resumed from a half-size prefix.
add_executable(download_bench DownloadBench.cpp)
set_target_properties(download_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench AUTOMOC ON)
target_link_libraries(download_bench PRIVATE tavelo_warnings tavelo_library tavelo_bench_nginx)
