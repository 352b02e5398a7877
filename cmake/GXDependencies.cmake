# Every outside library, found once here so that the folders only link targets.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
find_package(CURL REQUIRED)
find_package(pugixml REQUIRED)
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets Test)
find_package(Qt6 COMPONENTS WebEngineWidgets)
# Only the tray test's status-notifier watcher speaks D-Bus itself.
find_package(Qt6 COMPONENTS DBus)
pkg_check_modules(LUA51 REQUIRED IMPORTED_TARGET lua5.1)
pkg_check_modules(SDL2_MIXER REQUIRED IMPORTED_TARGET SDL2_mixer)
pkg_check_modules(ZSTD REQUIRED IMPORTED_TARGET libzstd)
# Whether an X11 display has a compositing manager (platform/), and the
# desktop tests' screen grabs.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)
endif()

find_path(ASIO_INCLUDE_DIR asio.hpp REQUIRED)
add_library(gx_asio INTERFACE)
target_include_directories(gx_asio SYSTEM INTERFACE ${ASIO_INCLUDE_DIR})
target_compile_definitions(gx_asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)
target_link_libraries(gx_asio INTERFACE Threads::Threads)

find_path(HTTPLIB_INCLUDE_DIR httplib.h)
if(HTTPLIB_INCLUDE_DIR)
  add_library(gx_httplib INTERFACE)
  target_include_directories(gx_httplib SYSTEM INTERFACE ${HTTPLIB_INCLUDE_DIR})
  target_link_libraries(gx_httplib INTERFACE Threads::Threads)
  # Debian's package is the compiled form: its header only declares, and the
  # library's build options must be repeated for the same class layouts.
  pkg_check_modules(CPP_HTTPLIB QUIET IMPORTED_TARGET cpp-httplib)
  if(CPP_HTTPLIB_FOUND)
    target_link_libraries(gx_httplib INTERFACE PkgConfig::CPP_HTTPLIB)
  endif()
endif()

find_program(LUAC51 NAMES luac5.1 luac REQUIRED)

if(GX_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(GX_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
