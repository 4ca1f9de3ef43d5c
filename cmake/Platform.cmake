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
