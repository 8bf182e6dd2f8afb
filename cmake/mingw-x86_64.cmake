# SPDX-License-Identifier: MIT
# The 64-bit Windows program: cmake --preset windows-x64
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(QV_MINGW_TRIPLET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
