// Stand-in: the Foundation classes and methods our Objective-C++ sources use.
#pragma once
#include <CoreFoundation/CoreFoundation.h>

#ifndef __OBJC__
#error "Foundation's classes are Objective-C: compile this source as Objective-C++"
#endif

typedef bool BOOL;  // Apple silicon's; signed char on Intel
#define YES ((BOOL)1)
#define NO ((BOOL)0)
#ifndef nil
// Clang's null constant, which converts to object pointers in Objective-C++ without a cast.
#define nil __null
#endif
typedef long NSInteger;
typedef unsigned long NSUInteger;

// The attribute is needed because the class has no superclass; clang otherwise reports the missing
// base.
__attribute__((objc_root_class)) @interface NSObject
+ (Class)class;
- (BOOL)isKindOfClass:(Class)aClass;
@end

@interface NSString : NSObject
+ (instancetype)stringWithUTF8String:(const char*)nullTerminatedCString;
// The bytes belong to the string, so copy them if they must outlive it.
@property(readonly) const char* UTF8String;
@property(readonly) NSUInteger length;
@end

typedef struct {
    // The compiler's for-in loop reads these fields itself: it takes objects from itemsPtr and
    // watches the value behind mutationsPtr for changes. Names, order and types must stay as they
    // are.
    unsigned long state;
    id* itemsPtr;
    unsigned long* mutationsPtr;
    unsigned long extra[5];
} NSFastEnumerationState;

// A for-in loop calls this for one batch after another until it returns 0.
@protocol NSFastEnumeration
- (NSUInteger)countByEnumeratingWithState:(NSFastEnumerationState*)state
                                  objects:(id*)buffer
                                    count:(NSUInteger)len;
@end

@interface NSArray<__covariant ObjectType> : NSObject <NSFastEnumeration>
@property(readonly) NSUInteger count;
@end

typedef UInt32 FourCharCode;
typedef FourCharCode OSType;
typedef FourCharCode AEKeyword;

@interface NSAppleEventDescriptor : NSObject
- (NSAppleEventDescriptor*)attributeDescriptorForKeyword:(AEKeyword)keyword;
@property(readonly) OSType enumCodeValue;
@end

@interface NSAppleEventManager : NSObject
+ (NSAppleEventManager*)sharedAppleEventManager;
// nil when no Apple event is being handled; a message to nil then yields nil or 0.
@property(readonly) NSAppleEventDescriptor* currentAppleEvent;
@end
