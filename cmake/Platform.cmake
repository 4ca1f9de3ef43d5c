# What differs between the operating systems the programs are built on. Code that differs lives
# in per-OS files: *_linux.cpp for Linux, *_mac.cpp and *_mac.mm for macOS. Each platform
# compiles its own files and no other's, so shared files need no #ifdef for the OS.

if(APPLE)
  # The *_mac.mm files are Objective-C++.
  enable_language(OBJCXX)
endif()

# Keeps in the list named `var` the sources this platform builds.
function(bexomer_select_platform_sources var)
  set(sources ${${var}})
  if(APPLE)
    list(FILTER sources EXCLUDE REGEX "_linux\\.cpp$")
  else()
    list(FILTER sources EXCLUDE REGEX "_mac\\.(cpp|mm)$")
  endif()
  set(${var} ${sources} PARENT_SCOPE)
endfunction()

# Links the macOS system frameworks a target's *_mac files call; nothing elsewhere.
function(bexomer_link_frameworks target)
  if(APPLE)
    foreach(framework IN LISTS ARGN)
      target_link_libraries(${target} PUBLIC "-framework ${framework}")
    endforeach()
  endif()
endfunction()

# macOS: wx 3.2's wx-config, which Homebrew's wxwidgets@3.2 installs as wx-config-3.2 beside a
# newer wxwidgets' wx-config. The macos preset names it under $HOMEBREW_PREFIX; where that path
# is not there (the variable unset, another layout), the usual places are searched for it.
function(bexomer_find_wx_config)
  if(APPLE AND NOT EXISTS "${wxWidgets_CONFIG_EXECUTABLE}")
    find_program(BEXOMER_WX_CONFIG_3_2 NAMES wx-config-3.2
                 PATHS /opt/homebrew/opt/wxwidgets@3.2/bin /usr/local/opt/wxwidgets@3.2/bin
                       /opt/homebrew/bin /usr/local/bin)
    if(BEXOMER_WX_CONFIG_3_2)
      set(wxWidgets_CONFIG_EXECUTABLE "${BEXOMER_WX_CONFIG_3_2}" CACHE FILEPATH "wx-config" FORCE)
    endif()
  endif()
endfunction()

# libplist 2.3 and later take a fourth argument in plist_from_memory (the format read); Debian 12
# ships 2.2, a Mac's package manager a newer one. Sets BEXOMER_PLIST_FROM_MEMORY_HAS_FORMAT.
include(CheckCXXSourceCompiles)
function(bexomer_check_libplist_api)
  set(CMAKE_REQUIRED_LIBRARIES PkgConfig::PLIST)
  check_cxx_source_compiles([[
    #include <plist/plist.h>
    int main() {
        plist_t node = nullptr;
        plist_format_t format{};
        plist_from_memory("", 0, &node, &format);
        return 0;
    }]] BEXOMER_PLIST_FROM_MEMORY_HAS_FORMAT)
endfunction()
