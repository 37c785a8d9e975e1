# hv_subsystem(name DEPS ...): a static library hv_<name> from every .cpp in
# src/<name>, linked to the libraries below it.
#
# Layering is enforced by include paths: each subsystem's headers are exposed
# through an include root of its own (build/include/<name>/<name> links to
# src/<name>), so a library and its users see only the headers of the
# subsystems they link. A wrong-way include ("render" reaching "world/...")
# fails to compile instead of passing silently.
function(hv_expose_headers target name)
  set(root ${PROJECT_BINARY_DIR}/include/${name})
  if(NOT EXISTS ${root}/${name})
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${name} ${root}/${name} SYMBOLIC)
  endif()
  target_include_directories(${target} PUBLIC ${root})
endfunction()

function(hv_subsystem name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(hv_${name} STATIC ${sources})
  hv_expose_headers(hv_${name} ${name})
  target_link_libraries(hv_${name} PUBLIC ${ARG_DEPS})
  if(ARG_PRIVATE_DEPS)
    target_link_libraries(hv_${name} PRIVATE ${ARG_PRIVATE_DEPS})
  endif()
  set_property(GLOBAL APPEND PROPERTY HV_SUBSYSTEM_TARGETS hv_${name})
endfunction()
