# The macOS package: both bundles in /Applications (the install prefix), made self-contained,
# signed, and a .pkg with a postinstall (packaging/macos, docs/macos.md). The postinstall is
# configured on every platform: its logic is tested on Linux against a fake root.

# The package puts the privileged helper and its scripts where their install rules do:
# BEXOMER_MAC_HELPER_FOLDER (CMakeLists.txt), the one name the helper, the program and the
# package share.
# A preset an MDM lays down before or with the package (docs/deployment.md).
set(BEXOMER_MAC_PRESET "/Library/Application Support/Bexomer/Preset.plist")
set(BEXOMER_MAC_INSTALLER_PROGRAM
    "${CMAKE_INSTALL_PREFIX}/${BEXOMER_BUNDLE_NAME_bexomer-installer}.app/Contents/MacOS/${BEXOMER_BUNDLE_NAME_bexomer-installer}")
configure_file(${CMAKE_SOURCE_DIR}/packaging/macos/postinstall.in
               ${CMAKE_BINARY_DIR}/generated/macos/scripts/postinstall @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                WORLD_READ WORLD_EXECUTE)

if(APPLE AND BEXOMER_BUILD_GUI)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/macos/build-pkg.sh.in
                 ${CMAKE_BINARY_DIR}/build-pkg.sh @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                  WORLD_READ WORLD_EXECUTE)
  # After each bundle is installed: Homebrew's libraries it and its web view module need are
  # copied into Contents/Frameworks and every reference to them rewritten to point there
  # (fixup_bundle's verify step fails the install when one still points outside the bundle).
  # The rewrite voids the signatures: build-pkg.sh signs again.
  foreach(program bexomer-installer bexomer-settings)
    set(app "${BEXOMER_BUNDLE_NAME_${program}}.app")
    install(CODE "
      include(BundleUtilities)
      set(BU_CHMOD_BUNDLE_ITEMS ON)
      set(app \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${app}\")
      fixup_bundle(\"\${app}\" \"\${app}/Contents/PlugIns/libbexomer_webview.so\"
                   \"/opt/homebrew/lib;/usr/local/lib\")
    ")
  endforeach()
endif()
