# SPDX-License-Identifier: MIT
# On Debian, libraries install to the multiarch folder under any prefix, as they
# do under /usr: the package's joyinput.pc must be where pkg-config looks when
# cross-building, and one build tree makes both the package and prefix installs.
#
# Included before any package is found, as their config files include
# GNUInstallDirs too: a folder given on a build tree's first configure is kept;
# a plain "lib" that GNUInstallDirs chose (for /usr/local, now, in an older
# configure, or again when the prefix changes) becomes the multiarch folder.
if(CMAKE_LIBRARY_ARCHITECTURE AND EXISTS /etc/debian_version AND NOT DEFINED CACHE{QV_LIBDIR_GIVEN})
  set(given "")
  if(DEFINED CACHE{CMAKE_INSTALL_LIBDIR} AND NOT DEFINED CACHE{_GNUInstallDirs_LAST_CMAKE_INSTALL_PREFIX})
    set(given "$CACHE{CMAKE_INSTALL_LIBDIR}")
  endif()
  set(QV_LIBDIR_GIVEN "${given}" CACHE INTERNAL "CMAKE_INSTALL_LIBDIR as the first configure was given it")
endif()
include(GNUInstallDirs)
if(CMAKE_LIBRARY_ARCHITECTURE AND EXISTS /etc/debian_version AND QV_LIBDIR_GIVEN STREQUAL "" AND
   CMAKE_INSTALL_LIBDIR STREQUAL "lib")
  set(CMAKE_INSTALL_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE} CACHE PATH
      "Object code libraries (lib/${CMAKE_LIBRARY_ARCHITECTURE})" FORCE)
  set(CMAKE_INSTALL_FULL_LIBDIR ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR})
endif()
