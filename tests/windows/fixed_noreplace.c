// SPDX-License-Identifier: MIT
// Preloaded into 32-bit programs run by qemu's user-mode emulator (qemu 7.2),
// which passes MAP_FIXED_NOREPLACE on as a mere hint and maps elsewhere when the
// address is taken. Wine's 32-bit loader reserves its address space with that
// flag and relies on its meaning, so this gives it back: a mapping that does
// not land exactly where asked is undone and fails with EEXIST, as the kernel
// would fail it.
//
// Built without 32-bit headers (none are installed with wine32), by the target
// qv_fixed_noreplace of the host build (preset windows-host).

typedef unsigned int size_t;  // i386
typedef long off_t;
typedef long long off64_t;

#define MAP_FAILED ((void*)-1)
#define MAP_FIXED_NOREPLACE 0x100000
#define EEXIST 17
#define RTLD_NEXT ((void*)-1)

extern void* dlsym(void* handle, const char* name);
extern int munmap(void* addr, size_t length);
extern int* __errno_location(void);

typedef void* (*Mmap)(void*, size_t, int, int, int, off_t);
typedef void* (*Mmap64)(void*, size_t, int, int, int, off64_t);

static void* Checked(void* wanted, void* got, size_t length, int flags) {
    if (!(flags & MAP_FIXED_NOREPLACE) || got == MAP_FAILED || got == wanted) return got;
    munmap(got, length);
    *__errno_location() = EEXIST;
    return MAP_FAILED;
}

void* mmap(void* addr, size_t length, int prot, int flags, int fd, off_t offset) {
    static Mmap next;
    if (!next) next = (Mmap)dlsym(RTLD_NEXT, "mmap");
    return Checked(addr, next(addr, length, prot, flags, fd, offset), length, flags);
}

void* mmap64(void* addr, size_t length, int prot, int flags, int fd, off64_t offset) {
    static Mmap64 next;
    if (!next) next = (Mmap64)dlsym(RTLD_NEXT, "mmap64");
    return Checked(addr, next(addr, length, prot, flags, fd, offset), length, flags);
}
