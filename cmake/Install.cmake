# `cmake --install <build> [--prefix <dir>]`: the program, its data files, the launcher
# `vumo` that runs it in the player's own folder, a desktop entry, the icon, the AppStream
# metainfo and the man page. The launcher finds the program and the data relative to
# itself, so any prefix works.
# The same files go into the Debian package (cmake/Package.cmake) in Debian's layout for
# games, as the install component "deb", which a plain install leaves out.
# Depends on: VUMO_INSTALL_DATA_FILES and VUMO_ICON_SIZES (tools/), VUMO_VERSION.
include(GNUInstallDirs)

# The application's id: the desktop file, the icons and the metainfo are named by it.
set(VUMO_APP_ID org.vumo.Vumo)

# The man page and the changelog, compressed as Debian keeps them (no name, no time: the
# same bytes from every build).
set(VUMO_DIST_DIR ${CMAKE_BINARY_DIR}/dist)
file(MAKE_DIRECTORY ${VUMO_DIST_DIR})
foreach(f vumo.6 changelog changelog.Debian)
  add_custom_command(
    OUTPUT ${VUMO_DIST_DIR}/${f}.gz
    COMMAND gzip -9nc ${CMAKE_SOURCE_DIR}/dist/${f} > ${VUMO_DIST_DIR}/${f}.gz
    DEPENDS ${CMAKE_SOURCE_DIR}/dist/${f}
    COMMENT "Compressing dist/${f}")
  list(APPEND vumo_dist_outputs ${VUMO_DIST_DIR}/${f}.gz)
endforeach()
add_custom_target(vumo_dist ALL DEPENDS ${vumo_dist_outputs})

# One layout: where the launcher, the program and the data go, and the launcher made for it.
#   vumo_install(<component> <launcher dir> <program dir> <data dir> [EXCLUDE_FROM_ALL])
function(vumo_install component bin_dir program_dir data_dir)
  set(exclude ${ARGN})
  file(RELATIVE_PATH VUMO_SHARE_FROM_BIN /p/${bin_dir} /p/${data_dir})
  file(RELATIVE_PATH VUMO_PROGRAM_FROM_BIN /p/${bin_dir} /p/${program_dir}/vumo)
  # The program, started by itself from a folder without the data files, looks there too.
  file(RELATIVE_PATH share_from_program /p/${program_dir} /p/${data_dir})
  set(VUMO_SHARE_FROM_PROGRAM_${component} ${share_from_program} PARENT_SCOPE)
  configure_file(${CMAKE_SOURCE_DIR}/dist/vumo.in ${VUMO_DIST_DIR}/${component}/vumo @ONLY)
  set(share ${CMAKE_INSTALL_DATADIR})
  install(TARGETS vumo RUNTIME DESTINATION ${program_dir} COMPONENT ${component} ${exclude})
  install(FILES ${VUMO_INSTALL_DATA_FILES} DESTINATION ${data_dir} COMPONENT ${component} ${exclude})
  install(PROGRAMS ${VUMO_DIST_DIR}/${component}/vumo DESTINATION ${bin_dir} COMPONENT ${component} ${exclude})
  install(FILES ${CMAKE_SOURCE_DIR}/dist/${VUMO_APP_ID}.desktop DESTINATION ${share}/applications
          COMPONENT ${component} ${exclude})
  install(FILES ${CMAKE_SOURCE_DIR}/dist/${VUMO_APP_ID}.metainfo.xml DESTINATION ${share}/metainfo
          COMPONENT ${component} ${exclude})
  foreach(size ${VUMO_ICON_SIZES})
    install(FILES ${CMAKE_BINARY_DIR}/icons/hicolor/${size}x${size}/apps/vumo.png
            DESTINATION ${share}/icons/hicolor/${size}x${size}/apps RENAME ${VUMO_APP_ID}.png
            COMPONENT ${component} ${exclude})
  endforeach()
  install(FILES ${VUMO_DIST_DIR}/vumo.6.gz DESTINATION ${share}/man/man6 COMPONENT ${component} ${exclude})
endfunction()

# The plain install: bin/vumo, libexec/vumo/vumo, share/vumo.
vumo_install(local ${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_LIBEXECDIR}/vumo ${CMAKE_INSTALL_DATADIR}/vumo)

# The package: /usr/games/vumo, /usr/lib/games/vumo/vumo, /usr/share/games/vumo, and the
# documents every Debian package carries.
vumo_install(deb games lib/games/vumo share/games/vumo EXCLUDE_FROM_ALL)
target_compile_definitions(vumo PRIVATE VUMO_SHARE_FROM_PROGRAM="${VUMO_SHARE_FROM_PROGRAM_local}"
                                        VUMO_SHARE_FROM_GAMES_PROGRAM="${VUMO_SHARE_FROM_PROGRAM_deb}")
install(FILES ${CMAKE_SOURCE_DIR}/dist/copyright ${VUMO_DIST_DIR}/changelog.gz ${VUMO_DIST_DIR}/changelog.Debian.gz
        DESTINATION share/doc/vumo COMPONENT deb EXCLUDE_FROM_ALL)
install(FILES ${CMAKE_SOURCE_DIR}/dist/lintian/vumo DESTINATION share/lintian/overrides COMPONENT deb EXCLUDE_FROM_ALL)
