// Whether the running thread's stack has room for one more level of a
// nested calculation, conversion or rule application.
//
// The library's depth limits count levels, sized for a thread's default
// 8 MB stack. A smaller stack (ulimit -s, or a thread made with a small
// one) would overflow before the count is reached; asking this at every
// level makes the nesting end with the layer's own nesting error instead,
// whatever the stack's size.
#pragma once

namespace orb {

// True while more than a reserve is left below the caller's frame: a
// quarter of the thread's stack, at least 16 KB and at most 256 KB, kept
// for the frames after the last check (an owner's handler, raising and
// unwinding the error). True also when the stack's bounds cannot be read.
bool StackRoomLeft();

}  // namespace orb
