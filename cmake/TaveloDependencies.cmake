# Every outside library comes from Debian's packages (scripts/install-deps.sh).
find_package(Qt5 5.15 REQUIRED COMPONENTS Core Gui Widgets Network WebEngineWidgets WebChannel Test LinguistTools)
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(GTest REQUIRED)

pkg_check_modules(ZMQ REQUIRED IMPORTED_TARGET libzmq)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(ZLIB REQUIRED IMPORTED_TARGET zlib)
pkg_check_modules(TINYXML2 REQUIRED IMPORTED_TARGET tinyxml2)
pkg_check_modules(LOG4CPLUS REQUIRED IMPORTED_TARGET log4cplus)
pkg_check_modules(LIBXML2 REQUIRED IMPORTED_TARGET libxml-2.0)
pkg_check_modules(LIBCRYPTO REQUIRED IMPORTED_TARGET libcrypto)
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
pkg_check_modules(MPV REQUIRED IMPORTED_TARGET mpv)
pkg_check_modules(QPDF REQUIRED IMPORTED_TARGET libqpdf)
pkg_check_modules(UDEV REQUIRED IMPORTED_TARGET libudev)
pkg_check_modules(SYSTEMD REQUIRED IMPORTED_TARGET libsystemd)
pkg_check_modules(HARFBUZZ REQUIRED IMPORTED_TARGET harfbuzz)
pkg_check_modules(MUPDF REQUIRED mupdf)

# cppzmq is header-only over libzmq.
find_path(CPPZMQ_INCLUDE_DIR zmq.hpp REQUIRED)
add_library(tavelo_cppzmq INTERFACE)
target_include_directories(tavelo_cppzmq SYSTEM INTERFACE ${CPPZMQ_INCLUDE_DIR})
target_link_libraries(tavelo_cppzmq INTERFACE PkgConfig::ZMQ)

# MuPDF ships only static archives; its .pc file names the extra libraries but omits harfbuzz.
add_library(tavelo_mupdf INTERFACE)
target_include_directories(tavelo_mupdf SYSTEM INTERFACE ${MUPDF_INCLUDE_DIRS})
target_link_directories(tavelo_mupdf INTERFACE ${MUPDF_STATIC_LIBRARY_DIRS})
target_link_libraries(tavelo_mupdf INTERFACE ${MUPDF_STATIC_LDFLAGS} PkgConfig::HARFBUZZ)

find_program(TAVELO_PYTHON3 NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
