# `cmake --install <build> [--prefix <dir>]`: the program, its data files, the launcher
# `vumo` that runs it in the player's own folder, a desktop entry and the icon. The
# launcher finds the program and the data relative to itself, so any prefix works.
include(GNUInstallDirs)
set(VUMO_INSTALL_PROGRAM_DIR ${CMAKE_INSTALL_LIBEXECDIR}/vumo)
set(VUMO_INSTALL_DATA_DIR ${CMAKE_INSTALL_DATADIR}/vumo)

install(TARGETS vumo RUNTIME DESTINATION ${VUMO_INSTALL_PROGRAM_DIR})
install(FILES ${VUMO_INSTALL_DATA_FILES} DESTINATION ${VUMO_INSTALL_DATA_DIR})

file(RELATIVE_PATH VUMO_SHARE_FROM_BIN /p/${CMAKE_INSTALL_BINDIR} /p/${VUMO_INSTALL_DATA_DIR})
file(RELATIVE_PATH VUMO_PROGRAM_FROM_BIN /p/${CMAKE_INSTALL_BINDIR} /p/${VUMO_INSTALL_PROGRAM_DIR}/vumo)
# The program, started by itself from a folder without the data files, looks here too.
file(RELATIVE_PATH VUMO_SHARE_FROM_PROGRAM /p/${VUMO_INSTALL_PROGRAM_DIR} /p/${VUMO_INSTALL_DATA_DIR})
target_compile_definitions(vumo PRIVATE VUMO_SHARE_FROM_PROGRAM="${VUMO_SHARE_FROM_PROGRAM}")
configure_file(${CMAKE_SOURCE_DIR}/dist/vumo.in ${CMAKE_BINARY_DIR}/dist/vumo @ONLY)
install(PROGRAMS ${CMAKE_BINARY_DIR}/dist/vumo DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/dist/vumo.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(DIRECTORY ${CMAKE_BINARY_DIR}/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
