# Installation and the Debian package.
#
# `cmake --install build` puts the engine and the asset tool in bin/, the
# sample show's data/ in share/halvorine/, the README in share/doc/halvorine/
# and /etc/halvorine/path, which names share/halvorine below the prefix the
# install runs with as the install directory (the default prefix is /usr).
# `cmake --build build --target package` makes halvorine_<version>_<arch>.deb
# of the same files for /usr.

if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
  set(CMAKE_INSTALL_PREFIX /usr CACHE PATH "Install prefix" FORCE)
endif()
file(WRITE ${CMAKE_BINARY_DIR}/packaging/conffiles "/etc/halvorine/path\n")

install(TARGETS halvorine halvorine-tool RUNTIME DESTINATION bin)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data DESTINATION share/halvorine
        PATTERN "*.far" EXCLUDE)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION share/doc/halvorine)
# Written when installing, so it names the prefix of that install (the
# package's /usr, or --prefix); DESTDIR stages it like every other file.
install(CODE [[
  file(WRITE "$ENV{DESTDIR}/etc/halvorine/path" "${CMAKE_INSTALL_PREFIX}/share/halvorine\n")
  message(STATUS "Installing: $ENV{DESTDIR}/etc/halvorine/path")
]])

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME halvorine)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "real-time 3D scene engine for scripted shows")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Plays shows described by plain-text command scripts: objects in the engine's own FOB format\n"
    "(hierarchies, meshes, materials, lights, cameras, keyframe animation, skinning) in numbered\n"
    "scenes switched by a timeline with fades, stencil shadows, terrain, particles, lens flares,\n"
    "a 2D overlay, background music and a setup menu. Includes halvorine-tool (archives, pictures,\n"
    "fonts, model conversion, show checks) and a sample show in /usr/share/halvorine.")
string(REPLACE ";" "" CPACK_DEBIAN_PACKAGE_DESCRIPTION "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGE_CONTACT "Halvorine-Engine developers <halvorine@localhost>")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
# Libraries the programs link, found by dpkg-shlibdeps, and what they load at
# run time: SDL loads GL and EGL and Mesa's drivers (llvmpipe where there is
# no GPU); the sample music is Ogg Vorbis, which SDL2_mixer decodes with
# libvorbisfile. ffmpeg writes --capture-video's video.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libgl1, libegl1, libgl1-mesa-dri, libglx-mesa0, libegl-mesa0, libsdl2-mixer-2.0-0, libvorbisfile3")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ffmpeg")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/packaging/conffiles)
# Only the two programs, the show, the path file and the README: no
# libraries, headers or tests.
set(CPACK_COMPONENTS_ALL Unspecified)
include(CPack)
