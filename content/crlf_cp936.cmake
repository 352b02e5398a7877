# cmake -DIN=utf8.txt -DOUT=file -DICONV=iconv -P crlf_cp936.cmake
# Writes IN to OUT with CRLF line ends in the CP936 code page.
file(READ "${IN}" text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUT}.utf8" "${text}")
execute_process(COMMAND "${ICONV}" -f UTF-8 -t CP936 -o "${OUT}" "${OUT}.utf8" RESULT_VARIABLE rc)
file(REMOVE "${OUT}.utf8")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cannot convert ${IN} to CP936")
endif()
