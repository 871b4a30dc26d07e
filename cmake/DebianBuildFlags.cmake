# The hardening flags of Debian's own package builds, as dpkg-buildflags gives them with every
# hardening feature on: format-string checks, _FORTIFY_SOURCE, the strong stack protector, and a
# relocation table made read-only and bound at start-up (PIE is the compiler's default). They go
# into the plain Linux build, the one the tests run and the Debian package is made of. The
# optimisation and debug flags stay the build type's, and the paths stay those of the build (the
# reproducible-build path maps are left out: a debugger run from build/ finds the sources). A Debug
# build leaves _FORTIFY_SOURCE out, which needs an optimised build.
find_program(CONFEREZ_DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)

function(conferez_debian_flags kind out)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env "DEB_BUILD_MAINT_OPTIONS=hardening=+all reproducible=-all"
            ${CONFEREZ_DPKG_BUILDFLAGS} --get ${kind}
    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  list(REMOVE_ITEM flags -g -O2)
  if(CMAKE_BUILD_TYPE STREQUAL "Debug")
    list(FILTER flags EXCLUDE REGEX "^-D_FORTIFY_SOURCE")
  endif()
  list(JOIN flags " " flags)
  set(${out} "${flags}" PARENT_SCOPE)
endfunction()

conferez_debian_flags(CPPFLAGS cppflags)
conferez_debian_flags(CFLAGS cflags)
conferez_debian_flags(CXXFLAGS cxxflags)
conferez_debian_flags(LDFLAGS ldflags)
string(APPEND CMAKE_C_FLAGS " ${cppflags} ${cflags}")
string(APPEND CMAKE_CXX_FLAGS " ${cppflags} ${cxxflags}")
string(APPEND CMAKE_EXE_LINKER_FLAGS " ${ldflags}")
string(APPEND CMAKE_SHARED_LINKER_FLAGS " ${ldflags}")
message(STATUS "Debian hardening flags: ${cppflags} ${cxxflags} ${ldflags}")
