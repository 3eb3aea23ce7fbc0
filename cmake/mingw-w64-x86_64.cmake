# Cross-builds Windows (x86-64) programs with Debian's MinGW-w64 compiler, posix threads flavour, so
# that std::thread and std::mutex work. Direct3D 12 comes from directx-headers-dev's own folders, never
# from /usr/include as a whole, whose Linux headers would shadow MinGW's; DXGI and Win32 come with
# MinGW itself.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(HM_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${HM_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${HM_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${HM_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${HM_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(HM_DIRECTX_INCLUDE_DIRS /usr/include/directx /usr/include/dxguids)
