// Stand-in: the system's posix_spawn, plus Darwin's flag that closes every descriptor the file
// actions do not name (posix_spawnattr_setflags(3) on macOS).
#pragma once
#include_next <spawn.h>

#define POSIX_SPAWN_CLOEXEC_DEFAULT 0x4000
