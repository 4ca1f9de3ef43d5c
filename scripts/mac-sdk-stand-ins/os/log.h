// Stand-in: the unified log's calls that log_mac.cpp makes (os_log(3)).
#pragma once
#include <stdint.h>

typedef struct os_log_s* os_log_t;
typedef uint8_t os_log_type_t;
enum {
    OS_LOG_TYPE_DEFAULT = 0x00,
    OS_LOG_TYPE_INFO = 0x01,
    OS_LOG_TYPE_DEBUG = 0x02,
    OS_LOG_TYPE_ERROR = 0x10,
    OS_LOG_TYPE_FAULT = 0x11,
};

#ifdef __cplusplus
extern "C" {
#endif
os_log_t os_log_create(const char* subsystem, const char* category);
// The real macro formats through __builtin_os_log_format, which needs a literal format and
// checks the arguments against it ("%{public}s" included); clang's os_log format check does both.
void bx_stand_in_os_log_with_type(os_log_t log, os_log_type_t type, const char* format, ...)
    __attribute__((format(os_log, 3, 4)));
#ifdef __cplusplus
}
#endif

#define os_log_with_type(log, type, format, ...) \
    bx_stand_in_os_log_with_type(log, type, format, ##__VA_ARGS__)
