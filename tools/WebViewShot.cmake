# web_view_shot renders the shop view with a local page to PNG, for review of its look (its page
# server also serves bench/web_bridge_bench).
if(NOT TARGET web_view_shot)
  add_library(tavelo_tool_page_server STATIC ${PROJECT_SOURCE_DIR}/tools/TOnePageServer.h
    ${PROJECT_SOURCE_DIR}/tools/TOnePageServer.cpp)
  set_target_properties(tavelo_tool_page_server PROPERTIES AUTOMOC ON)
  target_include_directories(tavelo_tool_page_server PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(tavelo_tool_page_server PRIVATE tavelo_warnings PUBLIC tavelo_app Qt5::Network)
  add_executable(web_view_shot ${PROJECT_SOURCE_DIR}/tools/WebViewShot.cpp)
  set_target_properties(web_view_shot PROPERTIES AUTOMOC ON RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
  target_link_libraries(web_view_shot PRIVATE tavelo_warnings tavelo_web tavelo_tool_page_server)
endif()
