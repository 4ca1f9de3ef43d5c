# Assembles <name>.app/Contents/{MacOS,Resources} in the build tree for each program, on every
# platform, and installs the bundles with a desktop launcher on Linux. On macOS the executable is
# a real application bundle (MACOSX_BUNDLE) with the same Info.plist and the same resources.

set(BEXOMER_CA_BUNDLE "/etc/ssl/certs/ca-certificates.crt" CACHE FILEPATH
    "CA bundle copied into the bundle as cacert.pem")

configure_file(${CMAKE_SOURCE_DIR}/packaging/BuildConfig.plist.in
               ${CMAKE_BINARY_DIR}/generated/BuildConfig.plist @ONLY)

set(BEXOMER_SHARE_DIR "/usr/share" CACHE PATH
    "Where cmake --install puts the launchers, the icon, the polkit action and the AppStream data")
set(BEXOMER_DESKTOP_DIR "${BEXOMER_SHARE_DIR}/applications" CACHE PATH
    "Where cmake --install puts the desktop launchers")

# The help pictures are drawn as SVG (art/help) and rendered here to PNG at 1x and 2x
# ("<name>.png", "<name>@2x.png"), which an image button loads as one bitmap bundle. wx's own SVG
# renderer draws no text, so librsvg renders them, with the system's fonts: the Chinese pictures
# need a CJK font (fonts-noto-cjk).
find_program(BEXOMER_RSVG_CONVERT rsvg-convert REQUIRED)
set(BEXOMER_PICTURES_DIR "${CMAKE_BINARY_DIR}/generated/pictures")
file(GLOB BEXOMER_PICTURE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/art/help/*.svg)
set(bexomer_picture_files)
foreach(svg ${BEXOMER_PICTURE_SOURCES})
  get_filename_component(stem "${svg}" NAME_WE)
  set(png1 "${BEXOMER_PICTURES_DIR}/${stem}.png")
  set(png2 "${BEXOMER_PICTURES_DIR}/${stem}@2x.png")
  add_custom_command(OUTPUT "${png1}" "${png2}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${BEXOMER_PICTURES_DIR}"
    COMMAND ${BEXOMER_RSVG_CONVERT} --zoom 1 --output "${png1}" "${svg}"
    COMMAND ${BEXOMER_RSVG_CONVERT} --zoom 2 --output "${png2}" "${svg}"
    DEPENDS "${svg}"
    COMMENT "Rendering ${stem}.png at 1x and 2x"
    VERBATIM)
  list(APPEND bexomer_picture_files "${png1}" "${png2}")
endforeach()
add_custom_target(bexomer-pictures DEPENDS ${bexomer_picture_files})

# The application icon (art/icon/bexomer.svg): PNGs at the sizes window managers and icon themes
# ask for, for the windows (AppIcon-<size>.png in the bundle) and the hicolor theme.
set(BEXOMER_ICON_SVG "${CMAKE_SOURCE_DIR}/art/icon/bexomer.svg")
set(BEXOMER_ICONS_DIR "${CMAKE_BINARY_DIR}/generated/icons")
set(BEXOMER_ICON_SIZES 16 24 32 48 64 128 256)
set(bexomer_icon_files)
foreach(size ${BEXOMER_ICON_SIZES})
  set(png "${BEXOMER_ICONS_DIR}/AppIcon-${size}.png")
  add_custom_command(OUTPUT "${png}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${BEXOMER_ICONS_DIR}"
    COMMAND ${BEXOMER_RSVG_CONVERT} --width ${size} --height ${size} --output "${png}"
            "${BEXOMER_ICON_SVG}"
    DEPENDS "${BEXOMER_ICON_SVG}"
    COMMENT "Rendering the icon at ${size} px"
    VERBATIM)
  list(APPEND bexomer_icon_files "${png}")
endforeach()
add_custom_target(bexomer-icons DEPENDS ${bexomer_icon_files})

# macOS: the Finder's and the Dock's icon, AppIcon.icns, made by iconutil from an .iconset of the
# same icon rendered at the sizes it holds (16 to 512 points, each at 1x and 2x).
if(APPLE)
  find_program(BEXOMER_ICONUTIL iconutil REQUIRED)
  set(iconset "${CMAKE_BINARY_DIR}/generated/icns/AppIcon.iconset")
  set(BEXOMER_ICNS "${CMAKE_BINARY_DIR}/generated/icns/AppIcon.icns")
  set(render_commands)
  foreach(points 16 32 128 256 512)
    math(EXPR double "${points} * 2")
    list(APPEND render_commands
      COMMAND ${BEXOMER_RSVG_CONVERT} --width ${points} --height ${points}
              --output "${iconset}/icon_${points}x${points}.png" "${BEXOMER_ICON_SVG}"
      COMMAND ${BEXOMER_RSVG_CONVERT} --width ${double} --height ${double}
              --output "${iconset}/icon_${points}x${points}@2x.png" "${BEXOMER_ICON_SVG}")
  endforeach()
  add_custom_command(OUTPUT "${BEXOMER_ICNS}"
    COMMAND ${CMAKE_COMMAND} -E rm -rf "${iconset}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${iconset}" "${CMAKE_BINARY_DIR}/generated/icns"
    ${render_commands}
    COMMAND ${BEXOMER_ICONUTIL} -c icns -o "${BEXOMER_ICNS}" "${iconset}"
    DEPENDS "${BEXOMER_ICON_SVG}"
    COMMENT "Making AppIcon.icns"
    VERBATIM)
  add_custom_target(bexomer-icns DEPENDS "${BEXOMER_ICNS}")
endif()

# The oldest macOS the bundles say they run on: the deployment target, or the oldest macOS that
# Homebrew's libraries and the C++20 library the programs use are there for.
if(CMAKE_OSX_DEPLOYMENT_TARGET)
  set(BEXOMER_MACOS_MINIMUM "${CMAKE_OSX_DEPLOYMENT_TARGET}")
else()
  set(BEXOMER_MACOS_MINIMUM "13.0")
endif()

# Files installed once for both programs. Modes are set here, as for the bundles.
if(UNIX AND NOT APPLE)
  set(BEXOMER_HELPER_PATH "${CMAKE_INSTALL_PREFIX}/libexec/bexomer-run-script")
  configure_file(${CMAKE_SOURCE_DIR}/packaging/polkit/com.selbo.bexomer.policy.in
                 ${CMAKE_BINARY_DIR}/generated/com.selbo.bexomer.policy @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/generated/com.selbo.bexomer.policy
          DESTINATION ${BEXOMER_SHARE_DIR}/polkit-1/actions)
  install(FILES "${BEXOMER_ICON_SVG}"
          DESTINATION ${BEXOMER_SHARE_DIR}/icons/hicolor/scalable/apps)
  foreach(size ${BEXOMER_ICON_SIZES})
    install(FILES "${BEXOMER_ICONS_DIR}/AppIcon-${size}.png"
            DESTINATION ${BEXOMER_SHARE_DIR}/icons/hicolor/${size}x${size}/apps
            RENAME bexomer.png)
  endforeach()
endif()

# Why the programs reach the local network: macOS 15 and later ask the user once, with this text,
# before a program started from the Finder may connect to a host there (the print server), and
# refuse the connections silently where the bundle gives no text.
set(BEXOMER_LOCAL_NETWORK_USAGE
    "Bexomer connects to your company’s print server, on your local network or on this Mac, to check it, to sign you in and to set up the printer.")
set(BEXOMER_LOCAL_NETWORK_USAGE_ZH
    "Bexomer 需要连接贵公司的打印服务器（位于本地网络或本机），以检查服务器、为您登录并设置打印机。")

# short_name, short_name_zh: the application menu's title, CFBundleName, at most 15 characters.
function(bexomer_add_program name edition_define display_name display_name_zh short_name
         short_name_zh summary summary_zh description description_zh)
  foreach(short IN ITEMS "${short_name}" "${short_name_zh}")
    string(LENGTH "${short}" short_length)
    if(short_length GREATER 15)
      message(FATAL_ERROR "${name}: the short name \"${short}\" is longer than 15 characters")
    endif()
  endforeach()
  # macOS: the bundle's folder and its program carry the display name. The Finder shows the name
  # in the user's language (InfoPlist.strings) only when the folder's name agrees with
  # CFBundleDisplayName; otherwise it shows the folder's. Linux keeps the short names, which the
  # package's links, launchers and scripts use.
  if(APPLE)
    set(bundle_name "${display_name}")
  else()
    set(bundle_name "${name}")
  endif()
  # Where the tests find each bundle and its program.
  set(BEXOMER_BUNDLE_NAME_${name} "${bundle_name}" PARENT_SCOPE)
  set(app_dir "${CMAKE_BINARY_DIR}/${bundle_name}.app")
  set(res_dir "${app_dir}/Contents/Resources")
  set(BEXOMER_BUNDLE_EXECUTABLE "${bundle_name}")
  set(BEXOMER_BUNDLE_IDENTIFIER "com.selbo.${name}")
  set(BEXOMER_BUNDLE_DISPLAY_NAME "${display_name}")
  set(BEXOMER_BUNDLE_SHORT_NAME "${short_name}")
  # The name the Finder and the Dock show, the short name and the local network's reason, in the
  # user's language: InfoPlist.strings per program.
  set(strings_dir "${CMAKE_BINARY_DIR}/generated/${name}-strings")
  foreach(language en zh-Hans)
    if(language STREQUAL "en")
      set(BEXOMER_LOCALIZED_DISPLAY_NAME "${display_name}")
      set(BEXOMER_LOCALIZED_SHORT_NAME "${short_name}")
      set(BEXOMER_LOCALIZED_LOCAL_NETWORK_USAGE "${BEXOMER_LOCAL_NETWORK_USAGE}")
    else()
      set(BEXOMER_LOCALIZED_DISPLAY_NAME "${display_name_zh}")
      set(BEXOMER_LOCALIZED_SHORT_NAME "${short_name_zh}")
      set(BEXOMER_LOCALIZED_LOCAL_NETWORK_USAGE "${BEXOMER_LOCAL_NETWORK_USAGE_ZH}")
    endif()
    configure_file(${CMAKE_SOURCE_DIR}/packaging/InfoPlist.strings.in
                   "${strings_dir}/${language}.lproj/InfoPlist.strings" @ONLY)
  endforeach()
  if(BEXOMER_BUILD_GUI)
    add_executable(${name} ${CMAKE_SOURCE_DIR}/src/main.cpp)
    target_compile_definitions(${name} PRIVATE ${edition_define}=1)
    target_link_libraries(${name} PRIVATE bexomer_gui)
  endif()
  if(APPLE AND BEXOMER_BUILD_GUI)
    # CMake makes <name>.app/Contents/{MacOS/<name>,Info.plist} from the plist configured here
    # (it has no variables left for CMake's own pass).
    set(info_plist "${CMAKE_BINARY_DIR}/generated/${name}-Info.plist")
    configure_file(${CMAKE_SOURCE_DIR}/packaging/Info.plist.in ${info_plist} @ONLY)
    set_target_properties(${name} PROPERTIES
      OUTPUT_NAME "${bundle_name}"
      MACOSX_BUNDLE ON
      MACOSX_BUNDLE_INFO_PLIST "${info_plist}"
      RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}")
  elseif(BEXOMER_BUILD_GUI)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${app_dir}/Contents/MacOS")
    configure_file(${CMAKE_SOURCE_DIR}/packaging/Info.plist.in "${app_dir}/Contents/Info.plist" @ONLY)
  else()
    configure_file(${CMAKE_SOURCE_DIR}/packaging/Info.plist.in "${app_dir}/Contents/Info.plist" @ONLY)
  endif()

  add_custom_target(${name}-resources ALL
    COMMAND ${CMAKE_COMMAND} -E make_directory "${res_dir}"
    COMMAND ${CMAKE_COMMAND} -E copy_directory "${CMAKE_SOURCE_DIR}/resources" "${res_dir}"
    COMMAND ${CMAKE_COMMAND} -E copy_directory "${BEXOMER_PICTURES_DIR}" "${res_dir}"
    COMMAND ${CMAKE_COMMAND} -E copy_directory "${BEXOMER_ICONS_DIR}" "${res_dir}"
    COMMAND ${CMAKE_COMMAND} -E copy_directory "${strings_dir}" "${res_dir}"
    COMMAND ${CMAKE_COMMAND} -E copy "${BEXOMER_INIT_CONFIG}" "${res_dir}/InitConfig.plist"
    COMMAND ${CMAKE_COMMAND} -E copy "${CMAKE_BINARY_DIR}/generated/BuildConfig.plist" "${res_dir}/BuildConfig.plist"
    COMMAND ${CMAKE_COMMAND} -E copy "${BEXOMER_CA_BUNDLE}" "${res_dir}/cacert.pem"
    COMMAND ${CMAKE_COMMAND} -E copy "$<TARGET_FILE:lintora-backend>" "${res_dir}/lintora"
    COMMENT "Assembling ${bundle_name}.app/Contents/Resources"
    VERBATIM)
  add_dependencies(${name}-resources bexomer-pictures bexomer-icons lintora-backend)
  if(APPLE)
    add_custom_command(TARGET ${name}-resources POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E copy "${BEXOMER_ICNS}" "${res_dir}/AppIcon.icns"
      VERBATIM)
    add_dependencies(${name}-resources bexomer-icns)
  endif()
  if(NOT BEXOMER_BUILD_GUI)
    # The bundle's resources alone, for the tests that look into them.
    return()
  endif()
  # The web view module, opened from Contents/PlugIns when a window first needs it.
  add_custom_target(${name}-plugins
    COMMAND ${CMAKE_COMMAND} -E make_directory "${app_dir}/Contents/PlugIns"
    COMMAND ${CMAKE_COMMAND} -E copy "$<TARGET_FILE:bexomer_webview>" "${app_dir}/Contents/PlugIns/"
    DEPENDS bexomer_webview
    COMMENT "Copying the web view module into ${bundle_name}.app/Contents/PlugIns"
    VERBATIM)
  add_dependencies(${name}-plugins bexomer_webview)
  add_dependencies(${name} ${name}-plugins)
  add_dependencies(${name} ${name}-resources)

  # Modes set here, never taken from the checkout: the scripts run as root, so no one but root
  # may change them. The program and the scripts 0755 (not the file they source), everything
  # else 0644, folders 0755.
  install(DIRECTORY "${app_dir}" DESTINATION .
          FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
          DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                WORLD_READ WORLD_EXECUTE
          REGEX "/Contents/MacOS/[^/]+$|/Contents/Resources/(InstallPkg\\.sh|CopyPlist\\.sh|UninstallPkg\\.sh|setDefalutPrinter\\.sh|lintora)$"
            PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                        WORLD_READ WORLD_EXECUTE)
  if(UNIX AND NOT APPLE)
    # The launcher and the AppStream data share the bundle's identifier.
    set(BEXOMER_APP_ID "com.selbo.${name}")
    set(BEXOMER_DESKTOP_NAME "${display_name}")
    set(BEXOMER_DESKTOP_NAME_ZH "${display_name_zh}")
    set(BEXOMER_SUMMARY "${summary}")
    set(BEXOMER_SUMMARY_ZH "${summary_zh}")
    set(BEXOMER_DESCRIPTION "${description}")
    set(BEXOMER_DESCRIPTION_ZH "${description_zh}")
    set(BEXOMER_DESKTOP_EXEC "${CMAKE_INSTALL_PREFIX}/${name}.app/Contents/MacOS/${name}")
    configure_file(${CMAKE_SOURCE_DIR}/packaging/launcher.desktop.in
                   ${CMAKE_BINARY_DIR}/generated/${BEXOMER_APP_ID}.desktop @ONLY)
    configure_file(${CMAKE_SOURCE_DIR}/packaging/metainfo.xml.in
                   ${CMAKE_BINARY_DIR}/generated/${BEXOMER_APP_ID}.metainfo.xml @ONLY)
    install(FILES ${CMAKE_BINARY_DIR}/generated/${BEXOMER_APP_ID}.desktop
            DESTINATION ${BEXOMER_DESKTOP_DIR})
    install(FILES ${CMAKE_BINARY_DIR}/generated/${BEXOMER_APP_ID}.metainfo.xml
            DESTINATION ${BEXOMER_SHARE_DIR}/metainfo)
  endif()
endfunction()
