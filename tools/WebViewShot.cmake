# web_view_shot renders the shop view with a local page to PNG, for review of its look;
# web_bridge_bench times script round trips through the bridge.
if(NOT TARGET web_view_shot)
  add_library(tavelo_tool_page_server STATIC ${PROJECT_SOURCE_DIR}/tools/TOnePageServer.h
    ${PROJECT_SOURCE_DIR}/tools/TOnePageServer.cpp)
  set_target_properties(tavelo_tool_page_server PROPERTIES AUTOMOC ON)
  target_include_directories(tavelo_tool_page_server PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(tavelo_tool_page_server PRIVATE tavelo_warnings PUBLIC tavelo_app Qt5::Network)
  foreach(tool web_view_shot:WebViewShot web_bridge_bench:WebBridgeBench)
    string(REPLACE ":" ";" parts ${tool})
    list(GET parts 0 name)
    list(GET parts 1 source)
    add_executable(${name} ${PROJECT_SOURCE_DIR}/tools/${source}.cpp)
    set_target_properties(${name} PROPERTIES AUTOMOC ON RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
    target_link_libraries(${name} PRIVATE tavelo_warnings tavelo_web tavelo_tool_page_server)
  endforeach()
endif()
