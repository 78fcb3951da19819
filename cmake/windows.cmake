# What the Windows build needs beyond the shared layer rules: the system
# libraries of the platform layer, the header-only libraries taken from the
# build machine, GoogleTest from its source and Wine as the test runner.
include_guard(GLOBAL)

# Wine's prefix lives in the build tree, so that runs of different trees do
# not share state.
set(VOLM_WINEPREFIX ${CMAKE_BINARY_DIR}/wine)
if(CMAKE_CROSSCOMPILING)
  set(CMAKE_CROSSCOMPILING_EMULATOR
      ${PROJECT_SOURCE_DIR}/scripts/lib/wine-run;${VOLM_WINEPREFIX})
endif()

# -O2 as in the Linux builds: at -O3 GCC 12 inlines libstdc++'s string and
# vector code far enough to warn about copies that cannot happen
# (-Wrestrict, -Warray-bounds).
foreach(lang C CXX)
  string(REPLACE "-O3" "-O2" CMAKE_${lang}_FLAGS_RELEASE "${CMAKE_${lang}_FLAGS_RELEASE}")
endforeach()

# Windows 7 as the oldest system (GetAdaptersAddresses with prefix lengths,
# IcmpSendEcho, LCIDToLocaleName) and the wide-character API everywhere.
add_compile_definitions(_WIN32_WINNT=0x0601 WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE)

# CLI11 and nlohmann-json are header-only: the very headers of the Linux
# build are used, seen through a folder that holds nothing else, so that the
# cross compiler never meets the build machine's C library headers.
function(volm_host_header_library target header_dir)
  set(stage ${CMAKE_BINARY_DIR}/host-headers/${target})
  get_filename_component(leaf ${header_dir} NAME)
  if(NOT EXISTS ${header_dir})
    message(FATAL_ERROR "${header_dir} is missing; install the library's -dev package")
  endif()
  file(MAKE_DIRECTORY ${stage})
  file(CREATE_LINK ${header_dir} ${stage}/${leaf} SYMBOLIC)
  string(REPLACE "::" "_" plain ${target})
  add_library(${plain} INTERFACE)
  target_include_directories(${plain} SYSTEM INTERFACE ${stage})
  add_library(${target} ALIAS ${plain})
endfunction()

volm_host_header_library(nlohmann_json::nlohmann_json /usr/include/nlohmann)
volm_host_header_library(CLI11::CLI11 /usr/include/CLI)
