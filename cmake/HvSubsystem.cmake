# hv_subsystem(name DEPS ...): a static library hv_<name> from every .cpp in the
# current source directory, linked to the libraries below it.
function(hv_subsystem name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(hv_${name} STATIC ${sources})
  target_include_directories(hv_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(hv_${name} PUBLIC ${ARG_DEPS})
  set_property(GLOBAL APPEND PROPERTY HV_SUBSYSTEM_TARGETS hv_${name})
endfunction()
