# What `cmake --install` puts on the system, laid out for the desktop: the two
# programs, the menu entry, the icons, the software-centre metadata, the MIME
# type of .tst packages, the tool's manual page and the exam kiosk session. The application carries its
# own help and icons as Qt resources, so nothing else has to sit beside it.
# The Debian package is described in packaging.cmake.

include(GNUInstallDirs)

set(KVELTA_APP_ID "org.lovara.kvelta")
# Goes with project(VERSION): the release the metadata announces.
set(KVELTA_RELEASE_DATE "2026-12-15")

set(_kvelta_packaging "${PROJECT_SOURCE_DIR}/packaging")
set(_kvelta_generated "${PROJECT_BINARY_DIR}/packaging")

install(TARGETS kvelta-tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The manual page, compressed as Debian wants it: -n keeps the name and time
# out of the archive so that two builds give the same bytes.
find_program(KVELTA_GZIP gzip REQUIRED)
add_custom_command(
  OUTPUT "${_kvelta_generated}/kvelta-tool.1.gz"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${_kvelta_generated}"
  COMMAND ${KVELTA_GZIP} -9n -c "${_kvelta_packaging}/kvelta-tool.1"
          > "${_kvelta_generated}/kvelta-tool.1.gz"
  DEPENDS "${_kvelta_packaging}/kvelta-tool.1"
  COMMENT "Compressing the kvelta-tool manual page"
  VERBATIM)
add_custom_target(kvelta_manpage ALL DEPENDS "${_kvelta_generated}/kvelta-tool.1.gz")
install(FILES "${_kvelta_generated}/kvelta-tool.1.gz" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The MIME type is useful to the tool's users as well: file managers name
# .tst files and show their icon.
install(FILES "${_kvelta_packaging}/kvelta.xml" DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
install(FILES "${PROJECT_SOURCE_DIR}/src/app/icons/package.svg"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/mimetypes
        RENAME application-x-kvelta-package.svg)

if(TARGET kvelta)
  install(TARGETS kvelta RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES "${_kvelta_packaging}/${KVELTA_APP_ID}.desktop"
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES "${PROJECT_SOURCE_DIR}/src/app/icons/kvelta.svg"
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  configure_file("${_kvelta_packaging}/${KVELTA_APP_ID}.metainfo.xml.in"
                 "${_kvelta_generated}/${KVELTA_APP_ID}.metainfo.xml" @ONLY)
  install(FILES "${_kvelta_generated}/${KVELTA_APP_ID}.metainfo.xml"
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  # The kiosk session for a dedicated exam account (docs/exam-room.md): the
  # display manager lists it; it runs the application alone.
  install(PROGRAMS "${_kvelta_packaging}/kvelta-exam-session" DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES "${_kvelta_packaging}/kvelta-exam.desktop"
          DESTINATION ${CMAKE_INSTALL_DATADIR}/xsessions)
  # The same under Wayland: the application alone under cage.
  install(PROGRAMS "${_kvelta_packaging}/kvelta-exam-wayland-session"
          DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES "${_kvelta_packaging}/kvelta-exam-wayland.desktop"
          DESTINATION ${CMAKE_INSTALL_DATADIR}/wayland-sessions)
endif()

# The class service on a school server: its systemd unit, its own account
# and folder (made by the Debian package's postinst through systemd-sysusers
# and systemd-tmpfiles), and a settings file to copy to /etc/default.
if(TARGET kvelta-server)
  install(FILES "${_kvelta_packaging}/kvelta-server.service"
          DESTINATION lib/systemd/system)
  install(FILES "${_kvelta_packaging}/kvelta-server.sysusers"
          DESTINATION lib/sysusers.d RENAME kvelta-server.conf)
  install(FILES "${_kvelta_packaging}/kvelta-server.tmpfiles"
          DESTINATION lib/tmpfiles.d RENAME kvelta-server.conf)
  install(FILES "${_kvelta_packaging}/kvelta-server.default"
          DESTINATION ${CMAKE_INSTALL_DATADIR}/kvelta-server)
endif()

include("${CMAKE_CURRENT_LIST_DIR}/packaging.cmake")
