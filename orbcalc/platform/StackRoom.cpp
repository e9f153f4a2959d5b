#include "orbcalc/platform/StackRoom.h"

#include <pthread.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace orb {

namespace {

constexpr std::uintptr_t kMinReserve = 16 * 1024;
constexpr std::uintptr_t kMaxReserve = 256 * 1024;

// The lowest address the thread's frames may reach, with the reserve added;
// 0 when unknown. Read once per thread: the stack of a thread stays where it
// is. (Plain thread_local values need no initialisation guard on access.)
thread_local std::uintptr_t tFloor = 0;
thread_local bool tFloorKnown = false;

std::uintptr_t ReadFloor() {
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
    void* low = nullptr;
    std::size_t size = 0;
    const bool read = pthread_attr_getstack(&attr, &low, &size) == 0;
    pthread_attr_destroy(&attr);
    if (!read || low == nullptr || size == 0) return 0;
    const std::uintptr_t reserve = std::clamp<std::uintptr_t>(size / 4, kMinReserve, kMaxReserve);
    return reinterpret_cast<std::uintptr_t>(low) + reserve;
}

}  // namespace

bool StackRoomLeft() {
    if (!tFloorKnown) {
        tFloor = ReadFloor();
        tFloorKnown = true;
    }
    // The stack grows down on every platform this library is built for.
    return reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)) > tFloor;
}

}  // namespace orb
