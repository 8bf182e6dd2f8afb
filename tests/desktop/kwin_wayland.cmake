# SPDX-License-Identifier: MIT
# The real program in a KDE Plasma session on Wayland (headless kwin_wayland
# with XWayland), started as a user would: its window is an X window there.
# Keys go in through KWin's fake-input protocol (qv_kwin_keys), whose
# description comes with Debian's plasma-wayland-protocols.
pkg_check_modules(KWIN_KEYS REQUIRED IMPORTED_TARGET wayland-client)
find_program(WAYLAND_SCANNER wayland-scanner REQUIRED)
set(fake_input_xml /usr/share/plasma-wayland-protocols/fake-input.xml)
if(NOT EXISTS ${fake_input_xml})
  message(FATAL_ERROR "${fake_input_xml} is missing: install plasma-wayland-protocols (scripts/deps test)")
endif()
set(generated ${CMAKE_CURRENT_BINARY_DIR}/fake-input)
add_custom_command(OUTPUT ${generated}/fake-input-client-protocol.h ${generated}/fake-input-protocol.c
                   COMMAND ${CMAKE_COMMAND} -E make_directory ${generated}
                   COMMAND ${WAYLAND_SCANNER} client-header ${fake_input_xml} ${generated}/fake-input-client-protocol.h
                   COMMAND ${WAYLAND_SCANNER} private-code ${fake_input_xml} ${generated}/fake-input-protocol.c
                   DEPENDS ${fake_input_xml})
add_executable(qv_kwin_keys kwin_keys.cpp ${generated}/fake-input-client-protocol.h ${generated}/fake-input-protocol.c)
target_include_directories(qv_kwin_keys PRIVATE ${generated})
target_link_libraries(qv_kwin_keys PRIVATE PkgConfig::KWIN_KEYS)

# Debian's python3, which has python3-gi for KWin's D-Bus screenshots.
add_test(NAME desktop.KWinWayland
         COMMAND ${PROJECT_SOURCE_DIR}/scripts/with-kwin-wayland /usr/bin/python3
                 ${CMAKE_CURRENT_SOURCE_DIR}/kwin_wayland_test.py $<TARGET_FILE:quorvane>
                 $<TARGET_FILE:qv_lamp_figures> $<TARGET_FILE:qv_kwin_keys>)
set_tests_properties(desktop.KWinWayland PROPERTIES LABELS e2e TIMEOUT 120 SKIP_REGULAR_EXPRESSION "SKIP: ")
