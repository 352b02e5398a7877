# gx_demo_addresses(CONTENT_DIR OUT_DIR BASE [LOGIN_ADDRESS]): the files of
# the demo installation that name servers, written to OUT_DIR with every
# address on the demo platform's ports BASE + 1 ... + 6 (login, registration,
# hall, game, picture, HTTP): update.ini, local.ini and reg.ini from
# CONTENT_DIR/ini (every other byte as it is there), game.ini copied, and
# server.lua (the login servers, LOGIN_ADDRESS when given).
# Needs gx_ini_with (cmake/GXIni.cmake).
function(gx_demo_addresses content out base)
  if(NOT base MATCHES "^[0-9]+$" OR base GREATER 65529)
    message(FATAL_ERROR "GX_DEMO_PORT_BASE must be a number up to 65529, not '${base}'")
  endif()
  math(EXPR login "${base} + 1")
  math(EXPR reg "${base} + 2")
  math(EXPR http "${base} + 6")
  set(web "http://127.0.0.1:${http}")
  gx_ini_with("${content}/ini/update.ini" "${out}/update.ini" IP 127.0.0.1 PORT ${reg} Address0 "127.0.0.1:${http}")
  gx_ini_with("${content}/ini/local.ini" "${out}/local.ini"
              Http "${web}/login.html" home "${web}/" money "${web}/pay.html" down "${web}/download.html")
  gx_ini_with("${content}/ini/reg.ini" "${out}/reg.ini" Http "${web}/reg.html")
  file(COPY "${content}/ini/game.ini" DESTINATION "${out}")
  set(GX_DEMO_LOGIN_ADDRESS "127.0.0.1:${login}")
  if(ARGV3)
    set(GX_DEMO_LOGIN_ADDRESS "${ARGV3}")
  endif()
  configure_file("${content}/login/server.lua.in" "${out}/server.lua" @ONLY)
endfunction()
