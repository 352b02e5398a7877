# cmake -DGX_CMAKE_DIR=... -DCONTENT=... -DWORK=... -P demo_ports_test.cmake
# Every address of the demo installation comes from GX_DEMO_PORT_BASE: with
# another base, update.ini, local.ini, reg.ini and the login servers all
# name its ports, and no address of the default base is left.
cmake_minimum_required(VERSION 3.25)
list(APPEND CMAKE_MODULE_PATH "${GX_CMAKE_DIR}")
include(GXIni)
include("${CONTENT}/demo_addresses.cmake")
file(REMOVE_RECURSE "${WORK}")

function(expect_addresses base)
  set(out "${WORK}/${base}")
  gx_demo_addresses("${CONTENT}" "${out}" ${base})
  math(EXPR login "${base} + 1")
  math(EXPR reg "${base} + 2")
  math(EXPR http "${base} + 6")
  set(expected
    "update.ini|PORT=${reg}" "update.ini|Address0=127.0.0.1:${http}"
    "local.ini|Http=http://127.0.0.1:${http}/login.html" "local.ini|home=http://127.0.0.1:${http}/"
    "local.ini|money=http://127.0.0.1:${http}/pay.html" "local.ini|down=http://127.0.0.1:${http}/download.html"
    "reg.ini|Http=http://127.0.0.1:${http}/reg.html" "server.lua|Address1 = \"127.0.0.1:${login}\"")
  foreach(pair IN LISTS expected)
    string(FIND "${pair}" "|" bar)
    string(SUBSTRING "${pair}" 0 ${bar} file)
    math(EXPR bar "${bar} + 1")
    string(SUBSTRING "${pair}" ${bar} -1 text)
    file(READ "${out}/${file}" content)
    string(FIND "${content}" "${text}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "base ${base}: ${file} lacks '${text}':\n${content}")
    endif()
  endforeach()
  # Every port any of the files names is one of the platform's.
  foreach(file update.ini local.ini reg.ini server.lua)
    file(READ "${out}/${file}" content)
    string(REGEX MATCHALL "127\\.0\\.0\\.1:[0-9]+|PORT=[0-9]+" addresses "${content}")
    foreach(address IN LISTS addresses)
      string(REGEX REPLACE ".*[:=]" "" port "${address}")
      math(EXPR offset "${port} - ${base}")
      if(offset LESS 1 OR offset GREATER 6)
        message(FATAL_ERROR "base ${base}: ${file} names ${address}, not a port of the platform")
      endif()
    endforeach()
  endforeach()
  # The bytes around the values stay the content's (code page, CRLF).
  file(READ "${out}/local.ini" head HEX LIMIT 64)
  file(READ "${CONTENT}/ini/local.ini" want HEX LIMIT 64)
  if(NOT head STREQUAL want)
    message(FATAL_ERROR "base ${base}: local.ini's first line changed")
  endif()
endfunction()

expect_addresses(51000)
expect_addresses(47000)
message(STATUS "gx_demo_addresses: every address from the one setting")
