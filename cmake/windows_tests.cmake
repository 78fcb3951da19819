# Tests of the Windows build: GoogleTest compiled from Debian's source
# package, and the list of test files that need a POSIX facility.
include_guard(GLOBAL)

set(VOLM_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's source tree")
if(NOT EXISTS ${VOLM_GOOGLETEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "GoogleTest's source is missing; install the googletest package")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
# GoogleTest is not ours to keep free of warnings.
add_subdirectory(${VOLM_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
foreach(target gtest gtest_main gmock gmock_main)
  set_property(TARGET ${target} PROPERTY COMPILE_OPTIONS -w)
endforeach()

# Test files left out of the Windows build, each for the POSIX facility it
# drives directly (its subject still runs on Windows through the tests that
# remain):
set(VOLM_POSIX_ONLY_TESTS
  # pipes, descriptors, rlimits or POSIX socket calls beside the seam
  comm/com_eth_test.cpp comm/comfce_test.cpp comm/comfce_log_test.cpp
  comm/comfce_serial_test.cpp comm/com_rs232_test.cpp
  # pseudo-terminals, termios records, xdg-open, Linux capabilities
  platform/serial_test.cpp platform/url_open_test.cpp protocol/ping_test.cpp
  # the broadcast listener exists only where bound sockets miss broadcasts
  platform/broadcast_listener_test.cpp
  # gettext's LANGUAGE/LOCPATH and locale switching
  support/translate_test.cpp app/shell_texts_test.cpp app/number_field_test.cpp
  # temporary folders made with mkdtemp, descriptors
  support/shared_list_test.cpp app/device_list_view_test.cpp
)

# volm_drop_posix_only_tests(SOURCES_VAR): removes those files from the list.
function(volm_drop_posix_only_tests var)
  set(kept)
  foreach(source ${${var}})
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR}/tests ${source})
    if(NOT relative IN_LIST VOLM_POSIX_ONLY_TESTS)
      list(APPEND kept ${source})
    endif()
  endforeach()
  set(${var} ${kept} PARENT_SCOPE)
endfunction()

# Tests left out under Wine only. Wine gives a datagram socket bound to one
# address of an interface the Windows behaviour of hearing the interface's
# broadcasts by binding it to the whole interface instead; what it sends then
# leaves from the interface's first address. Windows itself keeps the bound
# address, so these tests, which play several units on the loopback aliases
# 127.77.x.y, hold there; under Wine the lab tests (one address per
# interface) cover the same paths.
set(VOLM_WINE_EXCLUDED_TESTS
  DeviceSearch.SendsTheSearchRequestAndClassifiesUnits
  AssignByMac.ThreeLocalAddressesSendThreeRequestsEachFromItsOwn
  AssignByMac.OnlyTheFirstSixAddressesAreUsed
  AssignByMac.UnusableLocalAddressCountsNothing
  AssignByMac.EveryUnitWithTheMacCountsOnce
  AssignByMac.TheAssignedAddressIsTheSameUnitSeenAgain
  DeviceSearch.FaultyRepliesAreDroppedWithoutEndingTheWindow
  DeviceSearch.ExactRepeatsAreListedOnce
  DeviceSearch.KeepsAtMostTheLimitAndSaysSo
  DeviceSearch.StopWhenEndsTheWindowEarly
  *DeviceSearchFilters.*
  DirectedSearch.AsksTheTargetAndAcceptsWhatTheSearchAccepts
)
