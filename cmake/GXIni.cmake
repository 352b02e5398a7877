# Reading and writing ini files at configure time, byte for byte.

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

# gx_ini_with(FILE OUT KEY VALUE [KEY VALUE]...): writes OUT, a copy of the
# ini file FILE in which the value of each KEY (a key that stands once in
# the file, in any section) is VALUE; every other byte stays as it was
# (code page, comments, CRLF line ends).
function(gx_ini_with file out)
  # file(READ) gives the lines without their CR; file(CONFIGURE) puts the
  # file's own line ends back.
  file(READ "${file}" text)
  file(READ "${file}" head LIMIT 4096 HEX)
  set(style UNIX)
  if(head MATCHES "0d0a")
    set(style CRLF)
  endif()
  set(pairs ${ARGN})
  while(pairs)
    list(POP_FRONT pairs key value)
    set(line "(^|\n)([ \t]*${key}[ \t]*=[ \t]*)[^\r\n]*")
    if(NOT text MATCHES "${line}")
      message(FATAL_ERROR "${file} has no key ${key}")
    endif()
    string(REGEX REPLACE "${line}" "\\1\\2${value}" text "${text}")
  endwhile()
  # Only @GX_AT@ is replaced: no other text of the file is read as a variable.
  set(GX_AT "@")
  string(REPLACE "@" "@GX_AT@" text "${text}")
  file(CONFIGURE OUTPUT "${out}" CONTENT "${text}" @ONLY NEWLINE_STYLE ${style})
endfunction()
