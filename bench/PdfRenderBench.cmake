# pdf_render_bench renders a generated 40-page book (or --pdf FILE) page by page through the PDF
# reader's render worker against mutool draw, and scrolls a 1280 x 800 view over it cold and warm.
add_executable(pdf_render_bench PdfRenderBench.cpp)
set_target_properties(pdf_render_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
target_compile_definitions(pdf_render_bench PRIVATE TAVELO_SOURCE_PATH="${PROJECT_SOURCE_DIR}")
target_link_libraries(pdf_render_bench PRIVATE tavelo_warnings tavelo_pdf Qt5::Gui Qt5::Test)
