// Events: two 32-bit words of shared memory, [0] signalled and [1] manual reset, with
// waiters sleeping on a process-shared futex on word 0. An auto-reset waiter takes the
// signal with a compare-exchange, so each SetEvent lets at most one waiter through and
// signals given while nobody consumed them merge into one; a manual-reset event lets every
// waiter pass while it is set. No lock is ever held, so a crashed process cannot wedge it.
#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>

#include "platform/win32/win32_kernel.h"

// Carries the arguments of CreateEventA through the untyped params pointer to setup_event.
struct EventParams {
    BOOL manual_reset;
    BOOL initial_state;
};

static constexpr size_t EVENT_BYTES = 2 * sizeof(uint32_t);

// Maps the event's two words and, for a new event, fills them in. On failure it leaves the
// KernelObject to its caller; CreateEventA then closes the memory and deletes an unnamed event.
static bool setup_event(KernelObject* event, bool created, const void* params) {
    if (!kernel_memory_open(event, created, EVENT_BYTES)) return false;
    if (event->size < EVENT_BYTES) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    // mmap takes only page-aligned offsets, so memory_base must be a multiple of the page size.
    void* words = mmap(nullptr, EVENT_BYTES, PROT_READ | PROT_WRITE, MAP_SHARED, event->memory_fd,
                       static_cast<off_t>(event->memory_base));
    if (words == MAP_FAILED) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    event->event_words = static_cast<std::atomic<uint32_t>*>(words);
    // Only the creator writes the words; opening an existing event must not disturb its signal or
    // its reset mode. The mode is stored first, so whoever sees the initial signal also sees the
    // right mode.
    if (created) {
        const auto* p = static_cast<const EventParams*>(params);
        event->event_words[1].store(p->manual_reset ? 1 : 0);
        event->event_words[0].store(p->initial_state ? 1 : 0);
    }
    return true;
}

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manual_reset, BOOL initial_state, LPCSTR name) {
    std::string encoded;
    if (name != nullptr && !kernel_encode_name(name, &encoded)) return nullptr;
    const EventParams params = {manual_reset, initial_state};
    kernel_lock();
    HANDLE handle = nullptr;
    // A null name leaves encoded empty, which makes an unnamed event that goes straight into the
    // handle table.
    if (encoded.empty()) {
        auto* event = new KernelObject;
        event->kind = KernelKind::event;
        if (setup_event(event, true, &params)) {
            handle = kernel_handle_add(event);
            if (handle != nullptr) SetLastError(ERROR_SUCCESS);
        } else {
            kernel_memory_close(event);
            delete event;
        }
    } else {
        bool existed = false;
        handle = kernel_named_open(KernelKind::event, encoded, true, setup_event, &params, &existed);
    }
    kernel_unlock();
    return handle;
}

HANDLE OpenEventA(DWORD, BOOL, LPCSTR name) {
    std::string encoded;
    if (name == nullptr || name[0] == '\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (!kernel_encode_name(name, &encoded)) return nullptr;
    // setup_event reads its params only for a created event, so these values merely fill the
    // argument.
    const EventParams unused = {FALSE, FALSE};
    kernel_lock();
    bool existed = false;
    HANDLE handle = kernel_named_open(KernelKind::event, encoded, false, setup_event, &unused, &existed);
    kernel_unlock();
    return handle;
}

// The op is passed without FUTEX_PRIVATE_FLAG, so waits and wakes meet across processes that map
// the same memory. For FUTEX_WAIT the timeout is a relative time, and null waits without limit.
static long futex(std::atomic<uint32_t>* word, int op, uint32_t value, const timespec* timeout) {
    return syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), op, value, timeout, nullptr, 0);
}

BOOL SetEvent(HANDLE handle) {
    KernelObject* event = kernel_handle_ref(handle, KernelKind::event);
    if (event == nullptr) return FALSE;
    std::atomic<uint32_t>* words = event->event_words;
    // Only the change from 0 to 1 wakes anyone, since waiters go to sleep only while the word is
    // 0. Manual reset wakes them all, auto-reset just one.
    if (words[0].exchange(1) == 0) futex(&words[0], FUTEX_WAKE, words[1].load() ? INT_MAX : 1, nullptr);
    kernel_object_unref(event, false);
    return TRUE;
}

BOOL ResetEvent(HANDLE handle) {
    KernelObject* event = kernel_handle_ref(handle, KernelKind::event);
    if (event == nullptr) return FALSE;
    // No wake is needed, as sleepers wait for a 1. A waiter already woken that finds 0 here goes
    // back to sleep.
    event->event_words[0].store(0);
    kernel_object_unref(event, false);
    return TRUE;
}

DWORD kernel_event_wait(KernelObject* event, DWORD milliseconds) {
    std::atomic<uint32_t>* words = event->event_words;
    const bool manual = words[1].load() != 0;
    const int64_t start = kernel_now_ns();
    for (;;) {
        // A failed compare-exchange overwrites set with the value it found, so it must start at 1
        // on each pass.
        uint32_t set = 1;
        if (manual ? words[0].load() == 1 : words[0].compare_exchange_strong(set, 0)) {
            return WAIT_OBJECT_0;
        }
        if (milliseconds == INFINITE) {
            // The kernel sleeps only if the word is still 0, so a SetEvent between the check above
            // and this call is not missed. Whatever ends the sleep, the loop checks the word
            // again.
            futex(&words[0], FUTEX_WAIT, 0, nullptr);
            continue;
        }
        // Measured from the start, so early wakes do not lengthen the wait: 50 ms with 20 ms gone
        // leaves 30,000,000 ns. A wait of 0 ms checks the word once and times out.
        int64_t left = static_cast<int64_t>(milliseconds) * 1000000 - (kernel_now_ns() - start);
        if (left <= 0) return WAIT_TIMEOUT;
        // The nanosecond part must stay below one second: 1,500 ms left splits into 1 s and
        // 500,000,000 ns.
        timespec pause = {static_cast<time_t>(left / 1000000000), static_cast<long>(left % 1000000000)};
        futex(&words[0], FUTEX_WAIT, 0, &pause);
    }
}
