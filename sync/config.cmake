# Build constants of the program: product name, version, environment, service address and the
# source revisions of the program and of the engine, written into one generated source file.
set(VELMORA_VERSION "1.9.19" CACHE STRING "Program version: MAJOR_VERSION.MINOR_VERSION")
set(VELMORA_MAJOR_VERSION "1.9" CACHE STRING "First two numbers of the version")
set(VELMORA_MINOR_VERSION "19" CACHE STRING "Third number of the version")
set(VELMORA_APP_NAME "Velmora TC Sync" CACHE STRING "Product name")
set(VELMORA_ENV "prod" CACHE STRING "Deployment environment: dev, test, prod or uat")
set_property(CACHE VELMORA_ENV PROPERTY STRINGS dev test prod uat)
set(VELMORA_BUILD_NUMBER "111" CACHE STRING "Build number")
set(VELMORA_STAGE "" CACHE STRING "Pre-release tag, empty for a release")
# The maker's version and feedback service: only its host is chosen at build time; the program
# always talks HTTPS to "/api/" on it and nothing changes the address while it runs.
set(VELMORA_SERVICE_HOST "service.tolvane.com" CACHE STRING "Host (and :port when not 443) of the maker's web service")
unset(VELMORA_GLOBAL_SERVICE_BASE_URL CACHE)  # the whole address was a setting in older build folders
set(VELMORA_GLOBAL_SERVICE_BASE_URL "https://${VELMORA_SERVICE_HOST}/api/")
option(VELMORA_COMPILED_CODE "Packaged build for users (off: development build)" OFF)

# Configure stops on a value that its readers would misread.
function(velmora_require_match variable pattern what)
  if(NOT "${${variable}}" MATCHES "${pattern}")
    message(FATAL_ERROR "${variable} (${${variable}}) must be ${what}")
  endif()
endfunction()
if(NOT VELMORA_VERSION STREQUAL "${VELMORA_MAJOR_VERSION}.${VELMORA_MINOR_VERSION}")
  message(FATAL_ERROR "VELMORA_VERSION (${VELMORA_VERSION}) must be "
    "VELMORA_MAJOR_VERSION.VELMORA_MINOR_VERSION (${VELMORA_MAJOR_VERSION}.${VELMORA_MINOR_VERSION})")
endif()
velmora_require_match(VELMORA_VERSION "^[0-9]+\\.[0-9]+\\.[0-9]+$" "three decimal numbers joined by '.'")
velmora_require_match(VELMORA_SERVICE_HOST "^[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?(:[0-9]+)?$"
  "a host name, optionally followed by :port")
velmora_require_match(VELMORA_ENV "^(dev|test|prod|uat)$" "one of dev, test, prod, uat")
velmora_require_match(VELMORA_BUILD_NUMBER "^[0-9]+$" "a decimal integer")

# Revisions: the program's is HEAD, the engine's the last commit that touched sync-sdk/.
find_package(Git QUIET)
function(velmora_revision out)
  set(revision "")
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%H ${ARGN}
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE revision
      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  if(NOT revision MATCHES "^[0-9a-f]{40}$")
    message(STATUS "No git revision found; using forty zeros")
    string(REPEAT "0" 40 revision)
  endif()
  set(${out} ${revision} PARENT_SCOPE)
endfunction()
velmora_revision(VELMORA_SYNC_COMMIT_ID HEAD)
velmora_revision(VELMORA_SYNC_SDK_COMMIT_ID HEAD -- sync-sdk)

if(VELMORA_COMPILED_CODE)
  set(VELMORA_COMPILED_CODE_VALUE true)
else()
  set(VELMORA_COMPILED_CODE_VALUE false)
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/config_values.h.in ${CMAKE_CURRENT_BINARY_DIR}/config_values.h @ONLY)

# The start-up profiling hook samples with gperftools' profiler.
pkg_check_modules(VELMORA_PROFILER REQUIRED IMPORTED_TARGET libprofiler)
target_link_libraries(velmora_sync PRIVATE PkgConfig::VELMORA_PROFILER)
