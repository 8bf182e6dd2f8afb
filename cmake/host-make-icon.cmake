# SPDX-License-Identifier: MIT
# make_icon for the build machine when the program is cross-built: one source
# file, compiled by the build machine's own C++ compiler (QV_HOST_CXX).
find_program(QV_HOST_CXX NAMES c++ g++ clang++ REQUIRED)
set(QV_MAKE_ICON ${CMAKE_CURRENT_BINARY_DIR}/host/make_icon)
add_custom_command(
  OUTPUT ${QV_MAKE_ICON}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/host
  COMMAND ${QV_HOST_CXX} -std=c++20 -O2 -Wall -Wextra -Wpedantic -I${PROJECT_SOURCE_DIR}
          ${PROJECT_SOURCE_DIR}/resources/icon/make_icon.cpp -o ${QV_MAKE_ICON}
  DEPENDS ${PROJECT_SOURCE_DIR}/resources/icon/make_icon.cpp ${PROJECT_SOURCE_DIR}/resources/icon/quorvane_icon.h
          ${PROJECT_SOURCE_DIR}/resources/icon/icon_map.h
  COMMENT "Building make_icon for the build machine"
  VERBATIM)
