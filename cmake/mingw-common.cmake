# SPDX-License-Identifier: MIT
# Shared part of the mingw-w64 toolchain files: a Windows program cross-built on
# Debian, linked statically so that it needs no DLL beyond the system's own.
# Expects QV_MINGW_TRIPLET (i686-w64-mingw32 or x86_64-w64-mingw32).
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${QV_MINGW_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${QV_MINGW_TRIPLET}-g++)
set(CMAKE_RC_COMPILER ${QV_MINGW_TRIPLET}-windres)

# Headers and libraries come from the cross toolchain only; programs (the host
# compiler, Wine) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${QV_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# No libgcc, libstdc++ or winpthread DLL beside the program.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# GCC 12 reports std::string concatenation, inlined at -O2, as overlapping
# copies (a known false positive of -Wrestrict); the Linux build does not see it.
set(CMAKE_CXX_FLAGS_INIT "-Wno-restrict")
# The .rc files are UTF-8; windres reads them so.
set(CMAKE_RC_FLAGS_INIT "-c 65001")
