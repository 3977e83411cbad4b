// Page-file sections and their views, and the shared memory behind events as well.
// A named object's memory lies in its own lock file from KERNEL_MEMORY_BASE on (the file
// was opened without following links and checked to be this user's); an unnamed one is a
// private memfd, so every view of one handle sees the same bytes. Only page-file sections exist: a real file
// handle is refused. View offsets are multiples of 65536, as on the platform; access masks
// are not enforced beyond read-only views, every object being the user's own.
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fcntl.h>

#include "platform/win32/win32_kernel.h"

// Sections are built on file descriptors: kernel_memory_open leaves a descriptor, a start offset
// and a size on the KernelObject, for created and opened sections alike. MapViewOfFile maps from
// those three values and enters the view in g_views together with the reference it took on the
// object. UnmapViewOfFile finds that entry by address and gives the reference back. The table is
// read and changed only between kernel_lock and kernel_unlock.
static constexpr int KERNEL_VIEW_MAX = 1024;
static constexpr uint64_t VIEW_ALIGNMENT = 65536;

struct MappedView {
    void* address;
    size_t length;
    KernelObject* mapping;
};

// A null address marks a free slot, so the zeroed table starts out empty.
static MappedView g_views[KERNEL_VIEW_MAX];

// Takes the size from the file at the end, so whoever joins an existing object gets its creator's
// size, whatever size was passed. On failure the descriptor is closed and the object's fields stay
// untouched.
bool kernel_memory_open(KernelObject* object, bool created, uint64_t size) {
    const bool named = object->lock_fd >= 0;
    const uint64_t base = named ? KERNEL_MEMORY_BASE : 0;
    // Keeps base + size within a signed 64-bit file offset.
    if (size > static_cast<uint64_t>(INT64_MAX) - base) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    // The duplicate gives memory_fd a descriptor of its own to close, leaving lock_fd open.
    int fd = named ? fcntl(object->lock_fd, F_DUPFD_CLOEXEC, 0) : memfd_create("pakro-section", MFD_CLOEXEC);
    // Made afresh: whatever a crashed holder left is cut away, never reused.
    const bool made = fd >= 0 && (!created || ((!named || ftruncate(fd, 0) == 0) &&
                                                ftruncate(fd, static_cast<off_t>(base + size)) == 0));
    struct stat st;
    // A joined file shorter than base must fail here, or the unsigned subtraction below would wrap
    // to a huge size.
    if (!made || fstat(fd, &st) != 0 || static_cast<uint64_t>(st.st_size) < base) {
        if (fd >= 0) close(fd);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    object->memory_fd = fd;
    object->memory_base = base;
    object->size = static_cast<uint64_t>(st.st_size) - base;
    return true;
}

// Resetting both fields makes a second call do nothing.
void kernel_memory_close(KernelObject* object) {
    if (object->event_words != nullptr) munmap(object->event_words, 2 * sizeof(uint32_t));
    object->event_words = nullptr;
    if (object->memory_fd >= 0) close(object->memory_fd);
    object->memory_fd = -1;
}

// params points to the 64-bit size; it sets the file's length only when created is true.
static bool setup_mapping(KernelObject* mapping, bool created, const void* params) {
    return kernel_memory_open(mapping, created, *static_cast<const uint64_t*>(params));
}

HANDLE CreateFileMappingA(HANDLE file, LPSECURITY_ATTRIBUTES, DWORD protect, DWORD size_high,
                          DWORD size_low, LPCSTR name) {
    // A high half of 1 and a low half of 0 give 4294967296 bytes.
    const uint64_t size = (static_cast<uint64_t>(size_high) << 32) | size_low;
    if (file != INVALID_HANDLE_VALUE) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (protect != PAGE_READWRITE || size == 0 || size > static_cast<uint64_t>(INT64_MAX)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::string encoded;
    if (name != nullptr && !kernel_encode_name(name, &encoded)) return nullptr;
    kernel_lock();
    HANDLE handle = nullptr;
    if (encoded.empty()) {
        auto* mapping = new KernelObject;
        mapping->kind = KernelKind::mapping;
        if (kernel_memory_open(mapping, true, size)) {
            handle = kernel_handle_add(mapping);
            // Clears any older error, since callers commonly test for ERROR_ALREADY_EXISTS even
            // after success.
            if (handle != nullptr) SetLastError(ERROR_SUCCESS);
        } else {
            delete mapping;
        }
    } else {
        bool existed = false;
        handle = kernel_named_open(KernelKind::mapping, encoded, true, setup_mapping, &size, &existed);
    }
    kernel_unlock();
    return handle;
}

HANDLE OpenFileMappingA(DWORD, BOOL, LPCSTR name) {
    std::string encoded;
    if (name == nullptr || name[0] == '\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (!kernel_encode_name(name, &encoded)) return nullptr;
    // Opening never resizes, so zero merely passes the range check.
    const uint64_t unused = 0;
    kernel_lock();
    bool existed = false;
    HANDLE handle =
        kernel_named_open(KernelKind::mapping, encoded, false, setup_mapping, &unused, &existed);
    kernel_unlock();
    return handle;
}

// The reference taken first has two ways out: a stored view keeps it, and every later failure
// drops it.
LPVOID MapViewOfFile(HANDLE handle, DWORD access, DWORD offset_high, DWORD offset_low,
                     SIZE_T bytes) {
    KernelObject* mapping = kernel_handle_ref(handle, KernelKind::mapping);
    if (mapping == nullptr) return nullptr;
    const uint64_t offset = (static_cast<uint64_t>(offset_high) << 32) | offset_low;
    // Write access implies reading, so it is tested first.
    int protection = (access & FILE_MAP_WRITE) ? PROT_READ | PROT_WRITE
                     : (access & FILE_MAP_READ) ? PROT_READ
                                                 : 0;
    DWORD error = ERROR_SUCCESS;
    // Offset is compared with the size before the subtraction, which therefore cannot wrap.
    if (protection == 0 || offset % VIEW_ALIGNMENT != 0) {
        error = ERROR_INVALID_PARAMETER;
    } else if (offset >= mapping->size || bytes > mapping->size - offset) {
        error = ERROR_ACCESS_DENIED;
    }
    void* address = MAP_FAILED;
    // Zero bytes means the rest of the section: size 100000 at offset 65536 maps 34464 bytes.
    const size_t length = bytes != 0 ? bytes : static_cast<size_t>(mapping->size - offset);
    if (error == ERROR_SUCCESS) {
        // mmap wants a page-aligned file offset, so memory_base has to be a page multiple too.
        address = mmap(nullptr, length, protection, MAP_SHARED, mapping->memory_fd,
                       static_cast<off_t>(mapping->memory_base + offset));
        if (address == MAP_FAILED) error = ERROR_NOT_ENOUGH_MEMORY;
    }
    kernel_lock();
    if (error == ERROR_SUCCESS) {
        for (MappedView& view : g_views) {
            if (view.address == nullptr) {
                view = {address, length, mapping};  // the view keeps the reference
                kernel_unlock();
                return address;
            }
        }
        // The table is full, so the new mapping is undone.
        munmap(address, length);
        error = ERROR_NOT_ENOUGH_MEMORY;
    }
    kernel_object_unref(mapping, true);
    kernel_unlock();
    // Set last, so that the cleanup calls cannot overwrite the code.
    SetLastError(error);
    return nullptr;
}

// Only the exact start address of a view is accepted, not a pointer inside it.
BOOL UnmapViewOfFile(LPCVOID address) {
    kernel_lock();
    for (MappedView& view : g_views) {
        // Without the null test, a null address would match a free slot.
        if (address != nullptr && view.address == address) {
            munmap(view.address, view.length);
            // Copied out because clearing the slot erases the pointer still needed for the
            // release.
            KernelObject* mapping = view.mapping;
            view = {};
            kernel_object_unref(mapping, true);
            kernel_unlock();
            return TRUE;
        }
    }
    kernel_unlock();
    SetLastError(ERROR_INVALID_ADDRESS);
    return FALSE;
}
