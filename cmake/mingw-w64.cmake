# Cross build for 64-bit Windows with MinGW-w64 (the POSIX-threads flavour,
# which std::thread and std::mutex need). Programs are linked statically so
# that volmctl.exe runs without any DLL beside it. The unit tests run under
# Wine (cmake/windows.cmake names it as the emulator).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VOLM_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VOLM_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VOLM_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${VOLM_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${VOLM_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# No libstdc++-6.dll, libgcc_s_seh-1.dll or libwinpthread-1.dll beside the
# programs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
