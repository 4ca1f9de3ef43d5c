// Stand-in: the AppKit views and the accessibility property our Objective-C++ sources use.
#pragma once
#import <Foundation/Foundation.h>

// NSView adopts this protocol, so buttons, text fields, boxes and scroll views all inherit the
// label from one declaration.
@protocol NSAccessibility
@property(copy) NSString* accessibilityLabel;
@end

@interface NSResponder : NSObject
@property(readonly) BOOL acceptsFirstResponder;
@end

@interface NSView : NSResponder <NSAccessibility>
@property(getter=isHidden) BOOL hidden;
// __kindof lets an element be assigned to a subclass pointer, such as NSButton*, without a cast.
@property(copy) NSArray<__kindof NSView*>* subviews;
@end

@interface NSControl : NSView
@property(copy) NSString* stringValue;
@end

@interface NSButton : NSControl
@property(copy) NSString* title;
@end

@interface NSTextField : NSControl
@property(getter=isEditable) BOOL editable;
@end

@interface NSBox : NSView
@property(copy) NSString* title;
@end

@interface NSScrollView : NSView
@property(strong) __kindof NSView* documentView;
@end
