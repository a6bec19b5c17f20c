# Whole-tree sanitizer builds: -DTAVELO_SANITIZE=address|thread|undefined builds every target with
# that sanitizer; address brings UndefinedBehaviorSanitizer with it. Every report stops the program.
set(TAVELO_SANITIZE "" CACHE STRING "Build the whole tree with one sanitizer: address, thread or undefined")
set_property(CACHE TAVELO_SANITIZE PROPERTY STRINGS "" address thread undefined)

if(TAVELO_SANITIZE)
  if(NOT TAVELO_SANITIZE MATCHES "^(address|thread|undefined)$")
    message(FATAL_ERROR "TAVELO_SANITIZE must be address, thread or undefined, not '${TAVELO_SANITIZE}'")
  endif()
  set(TAVELO_SANITIZE_FLAGS ${TAVELO_SANITIZE})
  if(TAVELO_SANITIZE STREQUAL "address")
    set(TAVELO_SANITIZE_FLAGS address,undefined)
  endif()
  add_compile_options(-fsanitize=${TAVELO_SANITIZE_FLAGS} -fno-omit-frame-pointer)
  if(NOT TAVELO_SANITIZE STREQUAL "thread")
    add_compile_options(-fno-sanitize-recover=all)
  endif()
  add_link_options(-fsanitize=${TAVELO_SANITIZE_FLAGS})
  if(TAVELO_SANITIZE STREQUAL "address")
    # Every program gets sanitize/KeepLoaded.c (compiled here, so that it needs no target of its
    # own); run-test.sh names Mesa's software GL driver to it for the tests under Xvfb.
    set(keep_source ${CMAKE_CURRENT_LIST_DIR}/sanitize/KeepLoaded.c)
    set(keep_object ${CMAKE_BINARY_DIR}/sanitize/KeepLoaded.o)
    file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/sanitize)
    execute_process(COMMAND ${CMAKE_C_COMPILER} -c -O1 -fPIC ${keep_source} -o ${keep_object}
                    RESULT_VARIABLE keep_result)
    if(NOT keep_result EQUAL 0)
      message(FATAL_ERROR "cannot compile ${keep_source}")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${keep_source})
    add_link_options("$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:${keep_object}>")
    find_file(TAVELO_GL_DRIVER swrast_dri.so PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/dri /usr/lib/dri
              NO_DEFAULT_PATH)
  endif()
  # Programs that load our libraries into another process (python3 with ctypes) need the runtime first.
  if(NOT TAVELO_SANITIZE STREQUAL "undefined")
    set(runtime_name libasan.so)
    if(TAVELO_SANITIZE STREQUAL "thread")
      set(runtime_name libtsan.so)
    endif()
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtime_name}
                    OUTPUT_VARIABLE TAVELO_SANITIZER_RUNTIME OUTPUT_STRIP_TRAILING_WHITESPACE)
  endif()
endif()

# tavelo_sanitized_variant(<name> [STATIC] SANITIZERS <list> SOURCES ... [LIBS ...] [OPTIONS ...])
# An OBJECT (or STATIC) library of <SOURCES> built only for the tests that link it, with
# -fsanitize=<list> and <OPTIONS>. In a whole-tree sanitizer build it keeps those of its sanitizers
# that can share a process with the tree's (address and thread cannot).
function(tavelo_sanitized_variant name)
  cmake_parse_arguments(V "STATIC" "SANITIZERS" "SOURCES;LIBS;OPTIONS" ${ARGN})
  set(kind OBJECT)
  if(V_STATIC)
    set(kind STATIC)
  endif()
  add_library(${name} ${kind} EXCLUDE_FROM_ALL ${V_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PRIVATE tavelo_warnings PUBLIC ${V_LIBS})
  string(REPLACE "," ";" sanitizers "${V_SANITIZERS}")
  # ThreadSanitizer shares a process with neither ASan nor the UBSan runtime (it reports races
  # inside the latter).
  if(TAVELO_SANITIZE MATCHES "^(address|undefined)$")
    list(REMOVE_ITEM sanitizers thread)
  elseif(TAVELO_SANITIZE STREQUAL "thread")
    list(REMOVE_ITEM sanitizers address leak)
  endif()
  if(sanitizers)
    list(JOIN sanitizers "," sanitizers)
    target_compile_options(${name} PUBLIC -fsanitize=${sanitizers} -fno-omit-frame-pointer)
    target_link_options(${name} PUBLIC -fsanitize=${sanitizers})
  endif()
  target_compile_options(${name} PUBLIC ${V_OPTIONS})
endfunction()
