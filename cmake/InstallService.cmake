# Installs the service's systemd unit and its environment file (component "service").
# Run at install time, so that the unit names the program where this install puts it:
# /usr/bin for the package, the prefix's bin/ for `cmake --install --prefix`. Only a /usr
# install writes to /etc; any other prefix keeps the environment file under it.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(sysconfdir /etc)
else()
  set(sysconfdir ${CMAKE_INSTALL_PREFIX}/etc)
endif()
set(LINGDU_BINDIR ${CMAKE_INSTALL_PREFIX}/bin)
set(LINGDU_ENVIRONMENT_FILE ${sysconfdir}/default/lingdu-service)
configure_file(${LINGDU_SOURCE_DIR}/resources/service/lingdu-service.service.in
  ${LINGDU_BINARY_DIR}/service/lingdu-service.service @ONLY)
file(INSTALL ${LINGDU_BINARY_DIR}/service/lingdu-service.service
  DESTINATION ${CMAKE_INSTALL_PREFIX}/lib/systemd/system)
# Root only: it may hold the configuration secret and the database password.
file(INSTALL ${LINGDU_SOURCE_DIR}/resources/service/lingdu-service.default
  DESTINATION ${sysconfdir}/default RENAME lingdu-service
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE)
