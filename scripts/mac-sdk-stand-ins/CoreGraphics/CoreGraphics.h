// Stand-in: the window server's description of the current session (Quartz Display Services).
#pragma once
#include <CoreFoundation/CoreFoundation.h>

#ifdef __cplusplus
extern "C" {
#endif
CFDictionaryRef CGSessionCopyCurrentDictionary(void);
#ifdef __cplusplus
}
#endif
