# Installs the build into a temporary root (DESTDIR) and holds the file list
# against what the package must hold: the two programs, the sample show below
# share/halvorine, the path file naming it and the README; nothing else.
# Then the installed tool checks the installed show.
#
# cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DPREFIX=/usr -DROOT=... -P InstallFiles.cmake
foreach(var BUILD_DIR SOURCE_DIR PREFIX ROOT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "InstallFiles.cmake needs -D${var}=...")
  endif()
endforeach()
file(REMOVE_RECURSE ${ROOT})
execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${ROOT} ${CMAKE_COMMAND} --install ${BUILD_DIR}
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(status)
  message(FATAL_ERROR "cmake --install failed (${status}):\n${output}")
endif()

string(REGEX REPLACE "^/" "" prefix "${PREFIX}")
set(expected ${prefix}/bin/halvorine ${prefix}/bin/halvorine-tool etc/halvorine/path
             ${prefix}/share/doc/halvorine/README.md)
file(GLOB_RECURSE show RELATIVE ${SOURCE_DIR} LIST_DIRECTORIES false ${SOURCE_DIR}/data/*)
foreach(file IN LISTS show)
  if(NOT file MATCHES "\\.far$")
    list(APPEND expected ${prefix}/share/halvorine/${file})
  endif()
endforeach()
file(GLOB_RECURSE installed RELATIVE ${ROOT} LIST_DIRECTORIES false ${ROOT}/*)
list(SORT expected)
list(SORT installed)
if(NOT installed STREQUAL expected)
  set(missing ${expected})
  list(REMOVE_ITEM missing ${installed})
  set(unexpected ${installed})
  list(REMOVE_ITEM unexpected ${expected})
  message(FATAL_ERROR "installed files differ from the package's list\n missing: ${missing}\n unexpected: ${unexpected}")
endif()

file(READ ${ROOT}/etc/halvorine/path path)
if(NOT path STREQUAL "${PREFIX}/share/halvorine\n")
  message(FATAL_ERROR "/etc/halvorine/path holds '${path}', not ${PREFIX}/share/halvorine")
endif()
foreach(program halvorine halvorine-tool)
  execute_process(COMMAND test -x ${ROOT}/${prefix}/bin/${program} RESULT_VARIABLE status)
  if(status)
    message(FATAL_ERROR "${prefix}/bin/${program} is not executable")
  endif()
endforeach()

# The installed show passes the installed tool's check.
execute_process(COMMAND ${ROOT}/${prefix}/bin/halvorine-tool check ${ROOT}/${prefix}/share/halvorine
                WORKING_DIRECTORY ${ROOT} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(status)
  message(FATAL_ERROR "halvorine-tool check of the installed show failed:\n${output}")
endif()
list(LENGTH installed count)
message(STATUS "${count} files installed as the package lists them; the installed show passes its check")
file(REMOVE_RECURSE ${ROOT})
