# The Debian package (cpack, or the package preset): both bundles under the install prefix
# (/usr/lib/bexomer there), the privileged helper, the launchers, the icon, the polkit action
# and the AppStream data, with the dependencies dpkg-shlibdeps finds in the binaries and those the
# scripts call. See packaging/README.md.

set(BEXOMER_DOC_DIR "${BEXOMER_SHARE_DIR}/doc/bexomer")
install(FILES ${CMAKE_SOURCE_DIR}/packaging/debian/copyright DESTINATION ${BEXOMER_DOC_DIR})
set(bexomer_changelog "${CMAKE_BINARY_DIR}/generated/changelog.gz")
add_custom_command(OUTPUT "${bexomer_changelog}"
  COMMAND gzip -9nc "${CMAKE_SOURCE_DIR}/packaging/debian/changelog" > "${bexomer_changelog}"
  DEPENDS "${CMAKE_SOURCE_DIR}/packaging/debian/changelog"
  COMMENT "Compressing the package's changelog")
add_custom_target(bexomer-changelog ALL DEPENDS "${bexomer_changelog}")
install(FILES "${bexomer_changelog}" DESTINATION ${BEXOMER_DOC_DIR})

# Short names on the PATH for administrators and deployment tools: relative links into the
# bundles (the programs find their bundle through /proc/self/exe, which names the link's target),
# each with its manual page.
set(BEXOMER_BIN_DIR "/usr/bin" CACHE PATH "Where the package puts the programs' short names")
set(BEXOMER_MAN_DIR "${BEXOMER_SHARE_DIR}/man/man1")
foreach(program bexomer-installer bexomer-settings)
  set(link "${CMAKE_BINARY_DIR}/generated/bin/${program}")
  file(RELATIVE_PATH target "${BEXOMER_BIN_DIR}"
       "${CMAKE_INSTALL_PREFIX}/${program}.app/Contents/MacOS/${program}")
  file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/generated/bin")
  file(CREATE_LINK "${target}" "${link}" SYMBOLIC)
  install(FILES "${link}" DESTINATION ${BEXOMER_BIN_DIR})

  set(page "${CMAKE_BINARY_DIR}/generated/${program}.1.gz")
  add_custom_command(OUTPUT "${page}"
    COMMAND gzip -9nc "${CMAKE_SOURCE_DIR}/packaging/man/${program}.1" > "${page}"
    DEPENDS "${CMAKE_SOURCE_DIR}/packaging/man/${program}.1"
    COMMENT "Compressing the manual page of ${program}")
  add_custom_target(${program}-manpage ALL DEPENDS "${page}")
  install(FILES "${page}" DESTINATION ${BEXOMER_MAN_DIR})
endforeach()

# The purge takes the printer off the computer with the bundle's own uninstall script.
file(READ "${CMAKE_SOURCE_DIR}/resources/bexomer-common.sh" BEXOMER_COMMON_SH)
file(READ "${CMAKE_SOURCE_DIR}/resources/UninstallPkg.sh" BEXOMER_UNINSTALL_SH)
configure_file("${CMAKE_SOURCE_DIR}/packaging/debian/postrm.in"
               "${CMAKE_BINARY_DIR}/generated/debian/postrm" @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             "${CMAKE_SOURCE_DIR}/resources/bexomer-common.sh"
             "${CMAKE_SOURCE_DIR}/resources/UninstallPkg.sh")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${CMAKE_BINARY_DIR}/generated/debian/postrm")
install(FILES "${CMAKE_SOURCE_DIR}/packaging/debian/lintian-overrides"
        DESTINATION "${BEXOMER_SHARE_DIR}/lintian/overrides" RENAME bexomer)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME bexomer)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Selbo")
set(CPACK_PACKAGE_CONTACT "Bexomer maintainers <maintainers@bexomer.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "cloud PDF printer for the company print server")
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Bexomer installs a printer whose jobs go as PDF documents to the company's\n"
    "cloud print server. Bexomer Printer Setup checks the print server and installs\n"
    "the driver and the print queue; Bexomer Printer Settings changes the installed\n"
    "preferences. Installing asks for administrator rights through polkit.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the scripts call besides bash (essential): lpadmin, lpstat and lpoptions, the scheduler
# the backend joins, pkexec with its polkit daemon.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "cups-client, cups-daemon, pkexec, polkitd")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The programs and the web view module are stripped at link time by the package preset (-s):
# cpack strips only what install(TARGETS) installs, and the bundles are installed as folders.
set(CPACK_STRIP_FILES ON)
# Everything is installed with absolute paths (the prefix and /usr/share).
set(CPACK_SET_DESTDIR ON)
include(CPack)
