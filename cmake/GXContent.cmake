# Building content at build time: Lua sources compiled with luac5.1 and
# folders packed into .gxp archives with the gxp tool.
#
#   include(GXContent)
#   gx_compile_lua(OUTPUT ${out}/Hall/Script/GameWnd.luac SOURCE GameWnd.lua [STRIP])
#   gx_pack_archive(OUTPUT ${out}/hall/Script/script.gxp DIR ${staging}
#                   [DEPENDS files or targets...] [TARGET name])

# Checks that OUTPUT and the input argument INPUT_KEY are given and sets, in
# the caller, `input` (absolute) and `output_dir`.
macro(_gx_content_paths command input_key)
  if(NOT ARG_OUTPUT OR NOT ARG_${input_key})
    message(FATAL_ERROR "${command} needs OUTPUT and ${input_key}")
  endif()
  get_filename_component(input "${ARG_${input_key}}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  get_filename_component(output_dir "${ARG_OUTPUT}" DIRECTORY)
endmacro()

# Compiles one Lua 5.1 source to a precompiled chunk (native layout). STRIP
# drops debug information (line numbers in error messages go with it).
function(gx_compile_lua)
  cmake_parse_arguments(ARG "STRIP" "OUTPUT;SOURCE" "" ${ARGN})
  _gx_content_paths(gx_compile_lua SOURCE)
  set(strip)
  if(ARG_STRIP)
    set(strip -s)
  endif()
  add_custom_command(
    OUTPUT "${ARG_OUTPUT}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${output_dir}"
    COMMAND ${LUAC51} ${strip} -o "${ARG_OUTPUT}" "${input}"
    DEPENDS "${input}"
    COMMENT "luac5.1 ${ARG_SOURCE}"
    VERBATIM)
endfunction()

# Packs every file under DIR into OUTPUT (and OUTPUT.names). DEPENDS lists
# the files or targets that fill DIR when it is generated; the files already
# in DIR at configure time are dependencies too. TARGET names a custom target
# that builds the archive (default: none, so another target must depend on
# OUTPUT).
function(gx_pack_archive)
  cmake_parse_arguments(ARG "" "OUTPUT;DIR;TARGET" "DEPENDS" ${ARGN})
  _gx_content_paths(gx_pack_archive DIR)
  set(dir "${input}")
  set(present)
  if(EXISTS "${dir}")
    file(GLOB_RECURSE present CONFIGURE_DEPENDS "${dir}/*")
  endif()
  add_custom_command(
    OUTPUT "${ARG_OUTPUT}" "${ARG_OUTPUT}.names"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${output_dir}"
    COMMAND gxp pack "${ARG_OUTPUT}" "${dir}"
    DEPENDS gxp ${present} ${ARG_DEPENDS}
    COMMENT "gxp pack ${ARG_OUTPUT}"
    VERBATIM)
  if(ARG_TARGET)
    add_custom_target(${ARG_TARGET} ALL DEPENDS "${ARG_OUTPUT}")
  endif()
endfunction()
