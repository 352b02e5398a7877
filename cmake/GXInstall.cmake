# The installation folder: `cmake --install BUILD --prefix DIR` lays out what
# the client and the updater find beside them. Included after every folder,
# so that the targets the folders define are known here.
#
# Install components:
#   player    (the default) what every installation folder holds;
#   devtools  tools/ and platform/: the content tools, the development
#             platform and its files (demo accounts, update server folder);
#   desktop   the launcher, desktop entry, icons and AppStream metainfo, laid
#             out under a prefix such as /usr; installed only when asked for
#             by name (scripts/package.sh), never into a flat folder.
# `cmake --install` without --component gives the flat folder of player and
# devtools; `--strip` strips every program and library it installs.

include(GXIni)

# The content's ini files, or the copies its CMakeLists.txt wrote with its
# own settings (the demo's: every address from GX_DEMO_PORT_BASE).
get_property(GX_INI_DIR GLOBAL PROPERTY GX_INSTALL_INI_DIR)
if(NOT GX_INI_DIR)
  set(GX_INI_DIR "${GX_CONTENT_DIR}/ini")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${GX_CONTENT_DIR}/ini/local.ini"
                                                               "${GX_CONTENT_DIR}/ini/update.ini")
gx_ini_value("${GX_INI_DIR}/local.ini" Name Name GX_CLIENT_NAME)
if(NOT GX_CLIENT_NAME MATCHES "^[A-Za-z0-9_.-]+$")
  message(FATAL_ERROR "${GX_INI_DIR}/local.ini [Name] Name must be a plain ASCII file name, not '${GX_CLIENT_NAME}'")
endif()


set(GX_CLIENT_PROGRAM "${GX_CLIENT_NAME}.exe" CACHE INTERNAL "Installed file name of the client")

if(TARGET hallclient)
  install(PROGRAMS "$<TARGET_FILE:hallclient>" DESTINATION . RENAME "${GX_CLIENT_PROGRAM}")
endif()
# The client and the updater open the web view module from their own folder.
if(TARGET gxwebview)
  install(TARGETS gxwebview LIBRARY DESTINATION .)
endif()
# The servers, as build settings: empty keeps what the content's update.ini
# names (the login servers are the content's: content/login/server.lua.in).
set(GX_UPDATE_SERVER "" CACHE STRING "host:port of the update server (update.ini [ServerDX] Address0)")
set(GX_REG_SERVER "" CACHE STRING "host:port of the registration server (update.ini [REG] IP and PORT)")
set(update_ini "${GX_INI_DIR}/update.ini")
set(update_keys)
if(GX_UPDATE_SERVER)
  list(APPEND update_keys Address0 "${GX_UPDATE_SERVER}")
endif()
if(GX_REG_SERVER)
  if(NOT GX_REG_SERVER MATCHES "^([^:]+):([0-9]+)$")
    message(FATAL_ERROR "GX_REG_SERVER must be host:port, not '${GX_REG_SERVER}'")
  endif()
  list(APPEND update_keys IP "${CMAKE_MATCH_1}" PORT "${CMAKE_MATCH_2}")
endif()
if(update_keys)
  set(update_ini "${CMAKE_BINARY_DIR}/ini/update.ini")
  gx_ini_with("${GX_INI_DIR}/update.ini" "${update_ini}" ${update_keys})
endif()
install(FILES
  "${GX_INI_DIR}/local.ini" "${GX_INI_DIR}/game.ini" "${update_ini}" "${GX_INI_DIR}/reg.ini"
  DESTINATION .)

# --- development tools ------------------------------------------------------
foreach(tool gxp storetool gxrelease)
  if(TARGET ${tool})
    install(TARGETS ${tool} DESTINATION tools COMPONENT devtools)
  endif()
endforeach()

# --- stripping ----------------------------------------------------------------
# install(TARGETS) strips by itself; the programs installed under their
# system names (install(PROGRAMS ... RENAME)) are stripped here, after every
# rule of the component, from the list of files this run installed.
configure_file("${CMAKE_SOURCE_DIR}/cmake/GXStrip.cmake.in" "${CMAKE_BINARY_DIR}/GXStrip.cmake" @ONLY)
foreach(component player devtools)
  install(SCRIPT "${CMAKE_BINARY_DIR}/GXStrip.cmake" COMPONENT ${component})
endforeach()

# --- the desktop: launcher, entry, icons, metainfo ----------------------------
gx_ini_value("${GX_INI_DIR}/game.ini" VERSION version GX_CONTENT_VERSION)
if(NOT GX_CONTENT_VERSION)
  set(GX_CONTENT_VERSION "${PROJECT_VERSION}")
endif()
set(GX_PACKAGE_VERSION "${GX_CONTENT_VERSION}" CACHE STRING "Version of the packages (default: game.ini [VERSION] version)")
set(GX_PACKAGE_APP_ID "org.hallclient.HallClient" CACHE STRING "Desktop and AppStream id (reverse domain name)")
set(GX_PACKAGE_DISPLAY_NAME "${GX_CLIENT_NAME}" CACHE STRING "Name shown in menus")
set(GX_PACKAGE_DISPLAY_NAME_ZH "游戏大厅" CACHE STRING "Chinese name shown in menus")
set(GX_PACKAGE_SUMMARY "Play the card and board games of an online game platform" CACHE STRING "One-line summary")
set(GX_PACKAGE_SUMMARY_ZH "在线游戏平台的棋牌游戏" CACHE STRING "Chinese one-line summary")
set(GX_PACKAGE_LICENSE "LicenseRef-proprietary" CACHE STRING "SPDX expression of the program's licence")
# The packages' homepage: by default the platform's home page that the
# content names (local.ini [URL] home); an address on this machine (the
# demo's) is no homepage to publish, and the packages then name none.
gx_ini_value("${GX_INI_DIR}/local.ini" URL home content_home)
if(content_home MATCHES "^[A-Za-z]+://(127\\.|localhost|\\[::1\\]|0\\.0\\.0\\.0)")
  set(content_home "")
endif()
# Build folders configured before keep the earlier default, a loopback address.
if(GX_PACKAGE_HOMEPAGE STREQUAL "http://127.0.0.1:47006/")
  unset(GX_PACKAGE_HOMEPAGE CACHE)
endif()
set(GX_PACKAGE_HOMEPAGE "${content_home}" CACHE STRING "The platform's home page (default: local.ini [URL] home, unless on loopback)")
set(GX_PACKAGE_HOMEPAGE_URL "")
if(GX_PACKAGE_HOMEPAGE)
  string(REPLACE "&" "&amp;" homepage_xml "${GX_PACKAGE_HOMEPAGE}")
  set(GX_PACKAGE_HOMEPAGE_URL "<url type=\"homepage\">${homepage_xml}</url>")
endif()
set(GX_PACKAGE_MAINTAINER_NAME "hallclient maintainers" CACHE STRING "Maintainer of the packages")
set(GX_PACKAGE_MAINTAINER_EMAIL "maintainers@hallclient.invalid" CACHE STRING "Maintainer's e-mail address")
string(TIMESTAMP GX_PACKAGE_DATE "%Y-%m-%d" UTC)

set(GX_PACKAGING_DIR "${CMAKE_SOURCE_DIR}/packaging")
set(desktop_out "${CMAKE_BINARY_DIR}/packaging")
configure_file("${GX_PACKAGING_DIR}/hallclient.in" "${desktop_out}/hallclient" @ONLY)
# The devtools package's gxdevserver: the platform on the demo's ports, its
# state in the user's own folder (scripts/package.sh puts it in /usr/bin).
if(NOT GX_DEMO_PORT_BASE)
  set(GX_DEMO_PORT_BASE 47000)
endif()
configure_file("${GX_PACKAGING_DIR}/gxdevserver.in" "${desktop_out}/gxdevserver" @ONLY)
configure_file("${GX_PACKAGING_DIR}/app.desktop.in" "${desktop_out}/${GX_PACKAGE_APP_ID}.desktop" @ONLY)
configure_file("${GX_PACKAGING_DIR}/app.metainfo.xml.in" "${desktop_out}/${GX_PACKAGE_APP_ID}.metainfo.xml" @ONLY)
install(PROGRAMS "${desktop_out}/hallclient" DESTINATION bin COMPONENT desktop EXCLUDE_FROM_ALL)
install(FILES "${desktop_out}/${GX_PACKAGE_APP_ID}.desktop" DESTINATION share/applications
        COMPONENT desktop EXCLUDE_FROM_ALL)
install(FILES "${desktop_out}/${GX_PACKAGE_APP_ID}.metainfo.xml" DESTINATION share/metainfo
        COMPONENT desktop EXCLUDE_FROM_ALL)
if(GX_PROGRAM_ICON_DIR)
  install(FILES "${GX_PROGRAM_ICON_DIR}/hallclient.svg" DESTINATION share/icons/hicolor/scalable/apps
          COMPONENT desktop EXCLUDE_FROM_ALL)
  foreach(size IN LISTS GX_PROGRAM_ICON_SIZES)
    install(FILES "${GX_PROGRAM_ICON_DIR}/hallclient-${size}.png" DESTINATION share/icons/hicolor/${size}x${size}/apps
            RENAME hallclient.png COMPONENT desktop EXCLUDE_FROM_ALL)
  endforeach()
endif()
