# What conferez-cli.exe links in, all statically.

# MariaDB Connector/C from third_party/mariadb-connector-c, cross-built and installed by
# scripts/build-windows.sh into this prefix (TLS through Windows' SChannel, login plugins inside).
set(CONFEREZ_CONNECTOR_C "" CACHE PATH "Connector/C installed for Windows (scripts/build-windows.sh)")
set(connector_library "${CONFEREZ_CONNECTOR_C}/lib/mariadb/libmariadbclient.a")
if(NOT EXISTS "${connector_library}")
  message(FATAL_ERROR "No Connector/C for Windows at '${CONFEREZ_CONNECTOR_C}': build with "
                      "scripts/build-windows.sh, which makes it first")
endif()
# Libraries of Windows that are not among its KnownDLLs (secur32, crypt32, bcrypt) are loaded on
# first use (delay-loaded) rather than by the loader at start: by then the programs have limited
# the search to System32, so a DLL of that name beside the exe is never loaded. Their import
# libraries are made from MinGW's own with dlltool.
set(CONFEREZ_DELAYED_LIBRARIES "")
foreach(name secur32 crypt32 bcrypt)
  set(delayed "${CMAKE_BINARY_DIR}/delayed/lib${name}_delayed.a")
  if(NOT EXISTS "${delayed}")
    set(import_library "${CMAKE_FIND_ROOT_PATH}/lib/lib${name}.a")
    execute_process(COMMAND x86_64-w64-mingw32-nm ${import_library} OUTPUT_VARIABLE symbols
                    COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX MATCHALL " I __imp_[A-Za-z0-9_]+" entries "${symbols}")
    list(TRANSFORM entries REPLACE " I __imp_" "")
    list(REMOVE_DUPLICATES entries)
    list(JOIN entries "\n  " exports)
    file(WRITE "${CMAKE_BINARY_DIR}/delayed/${name}.def" "LIBRARY ${name}.dll\nEXPORTS\n  ${exports}\n")
    execute_process(COMMAND x86_64-w64-mingw32-dlltool --input-def ${CMAKE_BINARY_DIR}/delayed/${name}.def
                            --output-delaylib ${delayed} COMMAND_ERROR_IS_FATAL ANY)
  endif()
  add_library(conferez::delayed_${name} STATIC IMPORTED GLOBAL)
  set_target_properties(conferez::delayed_${name} PROPERTIES IMPORTED_LOCATION "${delayed}")
  list(APPEND CONFEREZ_DELAYED_LIBRARIES conferez::delayed_${name})
endforeach()

add_library(conferez::mariadb STATIC IMPORTED GLOBAL)
set_target_properties(conferez::mariadb PROPERTIES
  IMPORTED_LOCATION "${connector_library}"
  INTERFACE_INCLUDE_DIRECTORIES "${CONFEREZ_CONNECTOR_C}/include/mariadb"
  INTERFACE_LINK_LIBRARIES
    "ws2_32;advapi32;kernel32;shlwapi;conferez::delayed_crypt32;conferez::delayed_secur32;conferez::delayed_bcrypt")

# libxlsxwriter from third_party/libxlsxwriter, cross-built and installed by
# scripts/build-windows.sh into this prefix, for --format xlsx. Its zlib is Connector/C's.
set(CONFEREZ_XLSXWRITER "" CACHE PATH "libxlsxwriter installed for Windows (scripts/build-windows.sh)")
set(xlsxwriter_library "${CONFEREZ_XLSXWRITER}/lib/libxlsxwriter.a")
if(NOT EXISTS "${xlsxwriter_library}")
  message(FATAL_ERROR "No libxlsxwriter for Windows at '${CONFEREZ_XLSXWRITER}': build with "
                      "scripts/build-windows.sh, which makes it first")
endif()
add_library(conferez::xlsxwriter STATIC IMPORTED GLOBAL)
set_target_properties(conferez::xlsxwriter PROPERTIES
  IMPORTED_LOCATION "${xlsxwriter_library}"
  INTERFACE_INCLUDE_DIRECTORIES "${CONFEREZ_XLSXWRITER}/include"
  INTERFACE_LINK_LIBRARIES conferez::mariadb)

# SQLite from the amalgamation in third_party/sqlite, for the correction journal.
add_library(conferez_sqlite STATIC ${PROJECT_SOURCE_DIR}/third_party/sqlite/sqlite3.c)
target_include_directories(conferez_sqlite SYSTEM PUBLIC ${PROJECT_SOURCE_DIR}/third_party/sqlite)
target_compile_definitions(conferez_sqlite PRIVATE SQLITE_THREADSAFE=1 SQLITE_DQS=0
                                                   SQLITE_OMIT_LOAD_EXTENSION SQLITE_USE_URI=0)
# Its own warnings are not ours to read.
target_compile_options(conferez_sqlite PRIVATE -w -O2)
add_library(conferez::sqlite ALIAS conferez_sqlite)

# GoogleTest from Debian's sources (package googletest), built with the same compiler.
set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
target_compile_options(gtest PRIVATE -w)
target_compile_options(gtest_main PRIVATE -w)

# CLI11 and nlohmann/json are headers only: Debian's serve, seen through a folder of their own so
# that no other header of /usr/include reaches the Windows compiler.
set(header_only "${CMAKE_BINARY_DIR}/header-only")
file(MAKE_DIRECTORY "${header_only}")
foreach(folder CLI nlohmann)
  if(NOT EXISTS "/usr/include/${folder}")
    message(FATAL_ERROR "/usr/include/${folder} is missing: install libcli11-dev and nlohmann-json3-dev")
  endif()
  file(CREATE_LINK "/usr/include/${folder}" "${header_only}/${folder}" SYMBOLIC)
endforeach()
add_library(CLI11::CLI11 INTERFACE IMPORTED GLOBAL)
set_target_properties(CLI11::CLI11 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${header_only}")
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${header_only}")
