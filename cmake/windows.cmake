# The Windows cross configuration (toolchain: cmake/mingw-w64-x86_64.cmake): the shell's
# library, the executable with its resources, and the unit tests that run under Wine. The page,
# the service and the packers belong to the host build; this one compiles the packed page and
# icons that the host build generated (TINDREL_HOST_GENERATED_DIR).
set(TINDREL_HOST_GENERATED_DIR "" CACHE PATH "The host build's generated/ folder")
set(TINDREL_DIST_DIR "" CACHE PATH "The built page that the host build packed")
foreach(file tindrel_page_assets.cpp embedded_icons.cpp build_config.hpp)
  if(NOT EXISTS ${TINDREL_HOST_GENERATED_DIR}/${file})
    message(FATAL_ERROR "${file} not found: build the host configuration first and pass its "
                        "generated/ folder as TINDREL_HOST_GENERATED_DIR")
  endif()
endforeach()

set(src ${PROJECT_SOURCE_DIR}/src)
# Windows 10 and later.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE WIN32_LEAN_AND_MEAN)

# ---- third-party code: only the build machine's build of it exists in Debian ----------------
# The Brotli reference decoder, compiled from Debian's source package.
set(brotli_dir ${CMAKE_BINARY_DIR}/third_party/brotli)
execute_process(COMMAND ${PROJECT_SOURCE_DIR}/scripts/fetch-debian-source brotli ${brotli_dir}
                RESULT_VARIABLE fetched)
if(NOT fetched EQUAL 0)
  message(FATAL_ERROR "the Brotli source could not be fetched")
endif()
file(GLOB brotli_sources ${brotli_dir}/src/c/common/*.c ${brotli_dir}/src/c/dec/*.c)
add_library(brotli_dec STATIC ${brotli_sources})
target_include_directories(brotli_dec SYSTEM PUBLIC ${brotli_dir}/src/c/include)

# GoogleTest from the source that Debian's googletest package installs.
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# ---- libraries ------------------------------------------------------------------------------
# Every shared file of src/lib, so the two builds cannot drift apart: platform files end in
# _linux, _posix or _windows; `run` is linked separately below.
file(GLOB core_sources CONFIGURE_DEPENDS ${src}/lib/*.cpp)
list(FILTER core_sources EXCLUDE REGEX "/(run|run_default|[a-z_]+_(linux|posix|windows))\\.cpp$")
add_library(tindrel_core STATIC ${core_sources})
# The host build's generated headers (its build settings) hold for this build too.
target_include_directories(tindrel_core PUBLIC ${src} ${TINDREL_HOST_GENERATED_DIR})
target_link_libraries(tindrel_core PUBLIC brotli_dec)
tindrel_warnings(tindrel_core)

add_library(tindrel_page_assets STATIC ${TINDREL_HOST_GENERATED_DIR}/tindrel_page_assets.cpp)
add_library(tindrel_icons STATIC ${TINDREL_HOST_GENERATED_DIR}/embedded_icons.cpp)
foreach(target tindrel_page_assets tindrel_icons)
  target_link_libraries(${target} PUBLIC tindrel_core)
  tindrel_warnings(${target})
  target_compile_options(${target} PRIVATE -Wno-overlength-strings)
endforeach()

# The platform layer: text at the Win32 boundary, the credential store, the creation thread and
# the shell layer.
add_library(tindrel_windows STATIC
  ${src}/lib/text_windows.cpp
  ${src}/lib/secret_store_windows.cpp
  ${src}/lib/creation_thread_windows.cpp
  ${src}/shell/win/win_shell.cpp)
target_link_libraries(tindrel_windows PUBLIC tindrel_core advapi32)
tindrel_warnings(tindrel_windows)

add_library(tindrel_run STATIC ${src}/lib/run.cpp)
target_link_libraries(tindrel_run PUBLIC tindrel_windows)
tindrel_warnings(tindrel_run)

# The version record, the icon group and the manifest, for every program of this build.
set(TINDREL_RESOURCES ${src}/shell/win/tindrel.rc)
set_source_files_properties(${TINDREL_RESOURCES} PROPERTIES
  OBJECT_DEPENDS "${src}/shell/win/tindrel.manifest;${PROJECT_SOURCE_DIR}/icons/app.ico")
set(CMAKE_RC_FLAGS "${CMAKE_RC_FLAGS} -I${src}/shell/win")

# A windowed program whose main thread reserves 1 MiB of stack and commits 4 KiB.
function(tindrel_windowed_program target)
  set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE ON)
  target_link_options(${target} PRIVATE "SHELL:-Xlinker --stack -Xlinker 1048576,4096")
endfunction()

# ---- programs -------------------------------------------------------------------------------
add_executable(tindrel ${src}/main.cpp ${src}/lib/run_default.cpp ${TINDREL_RESOURCES})
target_link_libraries(tindrel PRIVATE tindrel_run tindrel_page_assets tindrel_icons)
tindrel_windowed_program(tindrel)
tindrel_warnings(tindrel)

set(tests ${PROJECT_SOURCE_DIR}/tests)
add_executable(tindrel-bad-version ${tests}/shell/bad_version_main.cpp ${TINDREL_RESOURCES})
target_link_libraries(tindrel-bad-version PRIVATE tindrel_run tindrel_page_assets tindrel_icons)
tindrel_windowed_program(tindrel-bad-version)
tindrel_warnings(tindrel-bad-version)

# The unit tests that need nothing of Linux, and those of the Windows layer.
add_executable(windows_unit_tests
  ${tests}/shell/credential_commands_test.cpp
  ${tests}/shell/navigation_policy_test.cpp
  ${tests}/shell/content_policy_test.cpp
  ${tests}/windows/secret_store_windows_test.cpp
  ${tests}/windows/platform_test.cpp
  ${TINDREL_RESOURCES})
target_link_libraries(windows_unit_tests PRIVATE
  tindrel_windows tindrel_page_assets tindrel_icons gtest_main version)
target_compile_definitions(windows_unit_tests PRIVATE TINDREL_DIST_DIR="${TINDREL_DIST_DIR}")
tindrel_warnings(windows_unit_tests)
