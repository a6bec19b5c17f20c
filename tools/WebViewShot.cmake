# web_view_shot: renders the shop view with a local page to PNG, for review of its look.
if(NOT TARGET web_view_shot)
  add_executable(web_view_shot ${PROJECT_SOURCE_DIR}/tools/WebViewShot.cpp)
  set_target_properties(web_view_shot PROPERTIES AUTOMOC ON RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
  target_link_libraries(web_view_shot PRIVATE tavelo_warnings tavelo_web)
endif()
