# The Debian package: `cpack -G DEB` in the build folder, after a build, makes
# vumo_<version>_<arch>.deb of the install component "deb" (cmake/Install.cmake): Debian's
# layout for games, the program stripped, its dependencies found from the libraries it
# links (dpkg-shlibdeps), section games.
# And the distribution's hardening flags for the whole native build (dpkg-buildflags with
# every hardening feature), so that what the package holds is what the tests ran.
# Depends on: VUMO_VERSION, VUMO_VERSION_STAGE, VUMO_SANITIZE, VUMO_FUZZ.

# --- Hardening -------------------------------------------------------------------------
find_program(VUMO_DPKG_BUILDFLAGS dpkg-buildflags)
if(VUMO_DPKG_BUILDFLAGS AND NOT VUMO_SANITIZE AND NOT VUMO_FUZZ)
  option(VUMO_HARDEN "Build with the distribution's hardening flags (dpkg-buildflags)" ON)
else()
  set(VUMO_HARDEN OFF)
endif()
if(VUMO_HARDEN)
  # The flags as a list; the build type keeps its own optimisation and debug information.
  function(vumo_buildflags what out)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                            ${VUMO_DPKG_BUILDFLAGS} --get ${what}
                    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    list(FILTER flags EXCLUDE REGEX "^-g$|^-O[0-9s]?$|^-ffile-prefix-map=")
    set(${out} ${flags} PARENT_SCOPE)
  endfunction()
  vumo_buildflags(CXXFLAGS cxxflags)
  vumo_buildflags(CPPFLAGS cppflags)
  vumo_buildflags(LDFLAGS ldflags)
  add_compile_options(${cxxflags})
  foreach(flag ${cppflags})
    # _FORTIFY_SOURCE works only where the compiler optimises.
    if(flag MATCHES "^-D_FORTIFY_SOURCE")
      add_compile_options($<$<NOT:$<CONFIG:Debug>>:${flag}>)
    else()
      add_compile_options(${flag})
    endif()
  endforeach()
  add_link_options(${ldflags})
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  include(CheckPIESupported)
  check_pie_supported()
endif()

# --- The package -----------------------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vumo)
set(CPACK_PACKAGE_VERSION ${VUMO_VERSION})
set(CPACK_PACKAGE_VENDOR "The VUMO! team")
set(CPACK_PACKAGE_CONTACT "The VUMO! team <vumo@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "two-player paddle-and-ball game from the DOS era")
# The long description, as Debian shows it under the summary.
set(CPACK_PACKAGE_DESCRIPTION
  "A paddle each side, goal bricks to wear down, a field of bricks with a ball
box and a happy house hidden under them, and a black hole in the middle that
sets free what they hold: three balls that fly at the opponent, or happy men
who walk to the opponent's paddle and hold it still. Two players share one
keyboard, or the computer takes either side at three levels; game controllers
play as second keyboards.

The game plays exactly as it did on its PC, on a small PC of its own, with a
sharp 4:3 picture and clean sound.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL deb)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_VERSION "${VUMO_VERSION}~${VUMO_VERSION_STAGE}")
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# Every folder of the package as Debian has them, whatever the builder's umask.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
