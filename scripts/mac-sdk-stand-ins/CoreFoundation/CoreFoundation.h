// Stand-in: the Core Foundation types and calls our Mac sources use (CFArray, CFString,
// CFLocale, CFRelease).
#pragma once

typedef unsigned char Boolean;
typedef unsigned int UInt32;
typedef signed long CFIndex;
typedef UInt32 CFStringEncoding;
// An untyped pointer, so CFRelease takes each of the Ref types below without a cast.
typedef const void* CFTypeRef;
typedef const struct __CFString* CFStringRef;
typedef const struct __CFArray* CFArrayRef;
typedef const struct __CFDictionary* CFDictionaryRef;

enum { kCFStringEncodingUTF8 = 0x08000100 };

#ifdef __cplusplus
extern "C" {
#endif
void CFRelease(CFTypeRef cf);
CFIndex CFArrayGetCount(CFArrayRef theArray);
// The element is borrowed from the array: it is not released by the caller and must not be used
// after the array goes.
const void* CFArrayGetValueAtIndex(CFArrayRef theArray, CFIndex idx);
Boolean CFStringGetCString(CFStringRef theString, char* buffer, CFIndex bufferSize,
                           CFStringEncoding encoding);
// "Copy" in the name means the caller owns the array and must CFRelease it.
CFArrayRef CFLocaleCopyPreferredLanguages(void);
#ifdef __cplusplus
}
#endif
