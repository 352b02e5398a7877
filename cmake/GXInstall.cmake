# The installation folder: `cmake --install BUILD --prefix DIR` lays out what
# the client and the updater find beside them. Included after every folder,
# so that the targets the folders define are known here.

# gx_ini_value(FILE SECTION KEY OUT): a value of an ASCII-keyed ini file,
# read at configure time (sections and keys case-insensitive, value trimmed).
function(gx_ini_value file section key out)
  file(STRINGS "${file}" lines)
  string(TOLOWER "${section}" wanted_section)
  string(TOLOWER "${key}" wanted_key)
  set(current "")
  set(value "")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    if(line MATCHES "^\\[([^]]*)\\]")
      string(STRIP "${CMAKE_MATCH_1}" current)
      string(TOLOWER "${current}" current)
    elseif(current STREQUAL wanted_section AND line MATCHES "^([^=]*)=(.*)$")
      string(STRIP "${CMAKE_MATCH_1}" name)
      string(TOLOWER "${name}" name)
      if(name STREQUAL wanted_key)
        string(STRIP "${CMAKE_MATCH_2}" value)
        break()
      endif()
    endif()
  endforeach()
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

set(GX_INI_DIR "${CMAKE_SOURCE_DIR}/content/ini")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${GX_INI_DIR}/local.ini")
gx_ini_value("${GX_INI_DIR}/local.ini" Name Name GX_CLIENT_NAME)
if(NOT GX_CLIENT_NAME MATCHES "^[A-Za-z0-9_.-]+$")
  message(FATAL_ERROR "content/ini/local.ini [Name] Name must be a plain ASCII file name, not '${GX_CLIENT_NAME}'")
endif()
set(GX_CLIENT_PROGRAM "${GX_CLIENT_NAME}.exe" CACHE INTERNAL "Installed file name of the client")

if(TARGET hallclient)
  install(PROGRAMS "$<TARGET_FILE:hallclient>" DESTINATION . RENAME "${GX_CLIENT_PROGRAM}")
endif()
if(TARGET update)
  install(PROGRAMS "$<TARGET_FILE:update>" DESTINATION . RENAME "Update.exe")
endif()
install(FILES
  "${GX_INI_DIR}/local.ini" "${GX_INI_DIR}/game.ini" "${GX_INI_DIR}/update.ini" "${GX_INI_DIR}/reg.ini"
  DESTINATION .)
