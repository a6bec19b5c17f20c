# Whole-tree sanitizer builds: -DTAVELO_SANITIZE=address|thread|undefined builds every target with
# that sanitizer. The fixed sanitized variants of single targets are then plain copies, since one
# process cannot mix two sanitizer runtimes.
set(TAVELO_SANITIZE "" CACHE STRING "Build the whole tree with one sanitizer: address, thread or undefined")
set_property(CACHE TAVELO_SANITIZE PROPERTY STRINGS "" address thread undefined)

if(TAVELO_SANITIZE)
  if(NOT TAVELO_SANITIZE MATCHES "^(address|thread|undefined)$")
    message(FATAL_ERROR "TAVELO_SANITIZE must be address, thread or undefined, not '${TAVELO_SANITIZE}'")
  endif()
  add_compile_options(-fsanitize=${TAVELO_SANITIZE} -fno-omit-frame-pointer)
  if(TAVELO_SANITIZE STREQUAL "undefined")
    add_compile_options(-fno-sanitize-recover=all)
  endif()
  add_link_options(-fsanitize=${TAVELO_SANITIZE})
  # Programs that load our libraries into another process (python3 with ctypes) need the runtime first.
  if(NOT TAVELO_SANITIZE STREQUAL "undefined")
    set(runtime_name lib${TAVELO_SANITIZE}.so)
    if(TAVELO_SANITIZE STREQUAL "address")
      set(runtime_name libasan.so)
    elseif(TAVELO_SANITIZE STREQUAL "thread")
      set(runtime_name libtsan.so)
    endif()
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtime_name}
                    OUTPUT_VARIABLE TAVELO_SANITIZER_RUNTIME OUTPUT_STRIP_TRAILING_WHITESPACE)
  endif()
endif()

# tavelo_sanitized_variant(<name> [STATIC] SANITIZERS <list> SOURCES ... [LIBS ...] [OPTIONS ...])
# An OBJECT (or STATIC) library of <SOURCES> built only for the tests that link it, with
# -fsanitize=<list> and <OPTIONS> in a normal build; in a whole-tree sanitizer build the same
# sources without flags of their own.
function(tavelo_sanitized_variant name)
  cmake_parse_arguments(V "STATIC" "SANITIZERS" "SOURCES;LIBS;OPTIONS" ${ARGN})
  set(kind OBJECT)
  if(V_STATIC)
    set(kind STATIC)
  endif()
  add_library(${name} ${kind} EXCLUDE_FROM_ALL ${V_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PRIVATE tavelo_warnings PUBLIC ${V_LIBS})
  if(NOT TAVELO_SANITIZE)
    target_compile_options(${name} PUBLIC -fsanitize=${V_SANITIZERS} -fno-omit-frame-pointer ${V_OPTIONS})
    target_link_options(${name} PUBLIC -fsanitize=${V_SANITIZERS})
  endif()
endfunction()
