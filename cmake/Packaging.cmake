# `cpack -G DEB` in a build folder (after building it) makes two packages: lingdu-wifi (the
# application and its resources) and lingdu-service (the service, its systemd unit and
# environment file). Library dependencies are found by dpkg-shlibdeps.
file(READ ${PROJECT_SOURCE_DIR}/resources/Info.json info)
string(JSON LINGDU_VERSION GET "${info}" CFBundleShortVersionString)

set(CPACK_PACKAGE_NAME lingdu)
set(CPACK_PACKAGE_VERSION ${LINGDU_VERSION})
set(CPACK_PACKAGE_VENDOR "Lingdu WiFi")
set(CPACK_PACKAGE_CONTACT "Lingdu WiFi maintainers <maintainers@lingdu.invalid>")
set(CPACK_GENERATOR DEB)
set(CPACK_COMPONENTS_ALL wifi service)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# The package installs to /usr with DESTDIR, so the service's install script sees the
# real prefix and writes its environment file to /etc.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_SET_DESTDIR ON)
# The packages take what is built; cpack does not build everything first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_DEBIAN_WIFI_PACKAGE_NAME lingdu-wifi)
set(CPACK_COMPONENT_WIFI_DESCRIPTION "Lingdu WiFi (凌渡WiFi): finds free WiFi hotspots that others shared
A map and a list of the shared hotspots around you, nearest first, with their
passwords one tap away; drawn in a window or headless into PNG files.")
set(CPACK_DEBIAN_WIFI_PACKAGE_DEPENDS "fonts-wqy-microhei")
set(CPACK_DEBIAN_WIFI_PACKAGE_RECOMMENDS "lingdu-service, network-manager, geoclue-2.0")

set(CPACK_DEBIAN_SERVICE_PACKAGE_NAME lingdu-service)
set(CPACK_COMPONENT_SERVICE_DESCRIPTION "Lingdu WiFi reference service
The free-WiFi endpoint (signed requests, sealed answers, sign keys), the version
file, the jailbreak edition's page and feedback, over HTTP. Keeps its hotspots in
SQLite or in PostgreSQL with PostGIS; runs as a systemd service.")
set(CPACK_DEBIAN_SERVICE_PACKAGE_SUGGESTS "postgresql-15-postgis-3")
set(CPACK_DEBIAN_SERVICE_PACKAGE_CONTROL_EXTRA
  ${PROJECT_SOURCE_DIR}/resources/service/conffiles
  ${PROJECT_SOURCE_DIR}/resources/service/postinst
  ${PROJECT_SOURCE_DIR}/resources/service/prerm
  ${PROJECT_SOURCE_DIR}/resources/service/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
