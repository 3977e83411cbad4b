// Interlocked operations: sequentially consistent atomic read-modify-writes, as the
// platform's are full barriers.
#include "platform/win32/win32.h"

LONG InterlockedExchange(volatile LONG* target, LONG value) {
    return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
