# Installed like a desktop application: `cmake --install build --prefix P` lays
# out P/bin/quorvex, its runtime folder P/share/quorvex (skin, packs,
# configuration, licence texts, offline pages, machine registry seed, the made
# demo device and demo service data), P/share/applications/quorvex.desktop and
# the icon under P/share/icons/hicolor; the program finds the runtime folder
# beside its bin/. `cpack -G DEB` in the build folder makes the Debian package.
set(quorvex_runtime share/quorvex)

install(TARGETS quorvex RUNTIME DESTINATION bin)
# The runtime folder: data/ as the build leaves it (the packs and the skin's
# pictures are written there), without the sources only the build reads and
# without the demo data's templates, replaced by what the build made of them.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/
  DESTINATION ${quorvex_runtime}
  PATTERN README.md EXCLUDE
  PATTERN lang EXCLUDE
  PATTERN worldmap EXCLUDE
  PATTERN icons EXCLUDE
  PATTERN demo_device EXCLUDE
  PATTERN demo_service EXCLUDE
  PATTERN demo_disc EXCLUDE
  PATTERN quorvex.desktop EXCLUDE)
# The demo device is a template here: the program copies it into the user's
# data folder at the first start and never writes into the installation.
install(DIRECTORY ${CMAKE_BINARY_DIR}/demo_device/ DESTINATION ${quorvex_runtime}/demo_device)
install(DIRECTORY ${CMAKE_BINARY_DIR}/demo_service/ DESTINATION ${quorvex_runtime}/demo_service
  PATTERN uploads EXCLUDE)
# The update disc is only ever read: the installed one serves as it is.
install(DIRECTORY ${CMAKE_BINARY_DIR}/demo_disc/ DESTINATION ${quorvex_runtime}/demo_disc)
install(FILES ${PROJECT_SOURCE_DIR}/data/quorvex.desktop DESTINATION share/applications)
install(FILES ${PROJECT_SOURCE_DIR}/data/icons/quorvex.svg DESTINATION share/icons/hicolor/scalable/apps)

set(CPACK_PACKAGE_NAME quorvex)
set(CPACK_PACKAGE_VENDOR "Quorvex")
set(CPACK_PACKAGE_CONTACT "Quorvex developers <quorvex@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Keeps the maps and content of a navigation device up to date")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The libraries the program links, as dpkg-shlibdeps finds their packages;
# beside them what it loads without linking: a window-system plugin and the
# fonts the skins' faces map to.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-liberation")
include(CPack)
