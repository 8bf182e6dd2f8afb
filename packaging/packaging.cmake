# SPDX-License-Identifier: MIT
# Installing Quorvane on Linux, its Debian package, and JoyInput as a library
# for other programs. Included from the top-level CMakeLists.txt (CPack must be).
#
# Two install components:
#   app  the program, its manual page, desktop entry, theme icons, AppStream
#        metainfo, copyright and changelog: what the .deb holds;
#   dev  JoyInput: static libraries, headers, a CMake package, joyinput.pc and
#        the licence, for `cmake --install` users who build their own programs on it.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The package's Maintainer, and the contact in its copyright file and changelog.
# .invalid is reserved: the address can never reach anyone by mistake.
set(QV_MAINTAINER "Quorvane maintainers <maintainers@quorvane.invalid>")

# ---- The program ----

install(TARGETS quorvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT app)
install(FILES ${PROJECT_SOURCE_DIR}/resources/quorvane.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT app)
install(FILES ${PROJECT_SOURCE_DIR}/resources/org.quorvane.Quorvane.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT app)

# The theme icons: the icon's own 32 x 32 pixels, and whole-number enlargements.
add_executable(icon_png ${CMAKE_CURRENT_LIST_DIR}/icon_png.cpp)
find_package(ZLIB REQUIRED)
target_link_libraries(icon_png PRIVATE qv_icon ZLIB::ZLIB)
set(QV_THEME_ICON_DIR ${PROJECT_BINARY_DIR}/icons)
set(QV_THEME_ICONS)
foreach(scale 1 2 4)
  math(EXPR size "32 * ${scale}")
  set(png ${QV_THEME_ICON_DIR}/${size}x${size}/apps/quorvane.png)
  add_custom_command(
    OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QV_THEME_ICON_DIR}/${size}x${size}/apps
    COMMAND icon_png ${scale} ${png}
    DEPENDS icon_png
    COMMENT "Making the ${size}x${size} theme icon"
    VERBATIM)
  list(APPEND QV_THEME_ICONS ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps COMPONENT app)
endforeach()
add_custom_target(qv_theme_icons ALL DEPENDS ${QV_THEME_ICONS})

# The manual page, and the copyright file and changelog that Debian wants in
# every package's doc folder, made from LICENSE, CHANGELOG.md and the page's source.
set(QV_DOC_DIR ${PROJECT_BINARY_DIR}/doc)
set(QV_DOCS ${QV_DOC_DIR}/copyright ${QV_DOC_DIR}/changelog.gz ${QV_DOC_DIR}/quorvane.1.gz)
add_custom_command(
  OUTPUT ${QV_DOCS}
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/make-docs ${PROJECT_SOURCE_DIR} ${QV_DOC_DIR} ${PROJECT_VERSION} "${QV_MAINTAINER}"
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/make-docs ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md
          ${PROJECT_SOURCE_DIR}/docs/quorvane.1.in
  COMMENT "Making the manual page, copyright file and changelog"
  VERBATIM)
add_custom_target(qv_docs ALL DEPENDS ${QV_DOCS})
install(FILES ${QV_DOC_DIR}/quorvane.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT app)
install(FILES ${QV_DOC_DIR}/copyright ${QV_DOC_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quorvane COMPONENT app)

# ---- JoyInput for other programs ----
#
# Installed headers keep their paths below include/joyinput, so that both this
# tree and a user write "input/joy_input.h" and "platform/joystick.h".
set(QV_JOYINPUT_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/joyinput)
set(QV_JOYINPUT_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/JoyInput)

set_target_properties(joyinput PROPERTIES EXPORT_NAME JoyInput)
set_target_properties(qv_joystick_evdev PROPERTIES EXPORT_NAME joystick_evdev)
set_target_properties(qv_keyboard_x11 PROPERTIES EXPORT_NAME keyboard_x11)
# joystick.h uses inline variables.
target_compile_features(joyinput PUBLIC cxx_std_17)

install(TARGETS joyinput qv_joystick_evdev qv_keyboard_x11 EXPORT JoyInputTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
        INCLUDES DESTINATION ${QV_JOYINPUT_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/input/joy_input.h
        DESTINATION ${QV_JOYINPUT_INCLUDEDIR}/input COMPONENT dev)
install(FILES ${PROJECT_SOURCE_DIR}/platform/joystick.h ${PROJECT_SOURCE_DIR}/platform/keyboard.h
        DESTINATION ${QV_JOYINPUT_INCLUDEDIR}/platform COMPONENT dev)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/joyinput COMPONENT dev)
install(EXPORT JoyInputTargets NAMESPACE JoyInput:: DESTINATION ${QV_JOYINPUT_CMAKEDIR} COMPONENT dev)

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/JoyInputConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/packaging/JoyInputConfig.cmake
                              INSTALL_DESTINATION ${QV_JOYINPUT_CMAKEDIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/packaging/JoyInputConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/packaging/JoyInputConfig.cmake
              ${PROJECT_BINARY_DIR}/packaging/JoyInputConfigVersion.cmake
        DESTINATION ${QV_JOYINPUT_CMAKEDIR} COMPONENT dev)

# joyinput.pc finds its prefix from its own place, so the tree can be installed
# under any prefix (cmake --install --prefix) and still be found.
file(RELATIVE_PATH QV_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" QV_PC_TO_PREFIX "${QV_PC_TO_PREFIX}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/joyinput.pc.in ${PROJECT_BINARY_DIR}/packaging/joyinput.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/packaging/joyinput.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)

# ---- The Debian package: the app component only ----

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "game-controller tester")
# CPack puts the summary first and indents these lines itself.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Quorvane reads the first game controller that answers, plus the keyboard,\nand shows live, as eight lamps, which direction and which of four buttons\nare pressed.")
set(CPACK_PACKAGE_CONTACT "${QV_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# The libraries from what the program links (dpkg-shlibdeps); the font is one
# that Qt cannot name: the window's Japanese texts prefer IPAPGothic and take
# Noto Sans CJK JP otherwise.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-ipafont-gothic | fonts-noto-cjk")
# Only the app component, as one package named quorvane.
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};app;/")
set(CPACK_OUTPUT_FILE_PREFIX ${PROJECT_BINARY_DIR})
include(CPack)
