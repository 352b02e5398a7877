# cmake -DGX_CMAKE_DIR=... -DWORK=... -P ini_with_test.cmake
# gx_ini_with on an ini file as the installation has them (CP936 comments,
# CRLF, semicolons, '@' and '${' in the text) and on one with LF line ends:
# the chosen keys change, every other byte stays.
cmake_minimum_required(VERSION 3.25)
list(APPEND CMAKE_MODULE_PATH "${GX_CMAKE_DIR}")
include(GXIni)
file(MAKE_DIRECTORY "${WORK}")

function(check name input keys expected)
  string(ASCII 13 cr)
  string(REPLACE "<CR>" "${cr}" input "${input}")
  string(REPLACE "<CR>" "${cr}" expected "${expected}")
  file(WRITE "${WORK}/${name}.in" "${input}")
  gx_ini_with("${WORK}/${name}.in" "${WORK}/${name}.out" ${keys})
  file(READ "${WORK}/${name}.out" got HEX)
  file(WRITE "${WORK}/${name}.expected" "${expected}")
  file(READ "${WORK}/${name}.expected" want HEX)
  if(NOT got STREQUAL want)
    message(FATAL_ERROR "${name}: got ${got}\nwanted ${want}")
  endif()
endfunction()

check(crlf
  "; \\@Name@ \${x}; a; b<CR>\n[REG]<CR>\nIP=127.0.0.1<CR>\nPORT = 47002<CR>\n[ServerDX]<CR>\nAddress0=127.0.0.1:47006<CR>\nAddress01=keep<CR>\n"
  "IP;reg.example.net;PORT;9000;Address0;update.example.net:80"
  "; \\@Name@ \${x}; a; b<CR>\n[REG]<CR>\nIP=reg.example.net<CR>\nPORT = 9000<CR>\n[ServerDX]<CR>\nAddress0=update.example.net:80<CR>\nAddress01=keep<CR>\n")
check(lf "[ServerDX]\n  Address0 =old\n" "Address0;new:1" "[ServerDX]\n  Address0 =new:1\n")

# The demo's update.ini: its CP936 comment and CRLF line ends stay.
gx_ini_with("${GX_CMAKE_DIR}/../content/ini/update.ini" "${WORK}/update.ini" Address0 "u.example.net:80")
file(READ "${GX_CMAKE_DIR}/../content/ini/update.ini" before HEX)
file(READ "${WORK}/update.ini" after HEX)
string(HEX "127.0.0.1:47006" old)
string(HEX "u.example.net:80" new)
string(REPLACE "${old}" "${new}" expected "${before}")
if(NOT after STREQUAL expected)
  message(FATAL_ERROR "update.ini: got ${after}\nwanted ${expected}")
endif()
message(STATUS "gx_ini_with: all cases pass")
