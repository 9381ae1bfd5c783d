# pkg-config files of the toolkit's libraries: korvid-<library>.pc in <libdir>/pkgconfig.
#
# The prefix is only known when the install runs (`cmake --install <dir> --prefix <prefix>`
# may name another one than the configure step), so the file is made in two steps: everything
# but the prefix at configure time, the prefix by the install script itself.

set(KORVID_PC_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/korvid.pc.in)

# Relative install directories are written under ${prefix}, absolute ones as they stand.
function(korvid_pc_dir out dir)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    set(${out} "\${prefix}/${dir}" PARENT_SCOPE)
  endif()
endfunction()

# korvid_pkgconfig(<library> DESCRIPTION <text> [REQUIRES <module>...] [REQUIRES_PRIVATE <module>...])
function(korvid_pkgconfig name)
  cmake_parse_arguments(ARG "" "DESCRIPTION" "REQUIRES;REQUIRES_PRIVATE" ${ARGN})
  set(KORVID_PC_NAME ${name})
  set(KORVID_PC_DESCRIPTION "${ARG_DESCRIPTION}")
  string(JOIN " " KORVID_PC_REQUIRES ${ARG_REQUIRES})
  string(JOIN " " KORVID_PC_REQUIRES_PRIVATE ${ARG_REQUIRES_PRIVATE})
  set(KORVID_PC_PREFIX "@CMAKE_INSTALL_PREFIX@") # filled in by the install script
  korvid_pc_dir(KORVID_PC_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
  korvid_pc_dir(KORVID_PC_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}")

  set(staged ${CMAKE_BINARY_DIR}/pkgconfig/korvid-${name}.pc.in)
  set(installed ${CMAKE_BINARY_DIR}/pkgconfig/korvid-${name}.pc)
  configure_file(${KORVID_PC_TEMPLATE} ${staged} @ONLY)
  install(CODE "configure_file(\"${staged}\" \"${installed}\" @ONLY)")
  install(FILES ${installed} DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endfunction()
