# SPDX-License-Identifier: MIT
# The 32-bit Windows program (the target): cmake --preset windows-i686
set(CMAKE_SYSTEM_PROCESSOR i686)
set(QV_MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
