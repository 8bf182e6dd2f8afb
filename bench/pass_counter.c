// SPDX-License-Identifier: MIT
/* Counts the passes of the running program's display loop without touching it:
 * preloaded (LD_PRELOAD), it stands in for QCoreApplication::processEvents, which
 * the window seam's DoEvents calls once a pass, and keeps the count in a shared
 * file (QV_PASS_COUNTER_FILE) that the measuring side reads while it runs. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

typedef void (*ProcessEvents)(int flags);

static volatile uint64_t* counter;
static ProcessEvents next;

__attribute__((constructor)) static void Open(void) {
    const char* path = getenv("QV_PASS_COUNTER_FILE");
    if (path == NULL) return;
    const int fd = open(path, O_RDWR | O_CREAT, 0600);
    if (fd < 0 || ftruncate(fd, sizeof(uint64_t)) != 0) return;
    void* map = mmap(NULL, sizeof(uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (map != MAP_FAILED) counter = map;
}

/* QCoreApplication::processEvents(QEventLoop::ProcessEventsFlags): a static
 * member taking a QFlags<int>, passed as an int. */
void _ZN16QCoreApplication13processEventsE6QFlagsIN10QEventLoop17ProcessEventsFlagEE(int flags) {
    if (next == NULL) {
        void* found =
            dlsym(RTLD_NEXT, "_ZN16QCoreApplication13processEventsE6QFlagsIN10QEventLoop17ProcessEventsFlagEE");
        if (found == NULL) {
            fputs("pass counter: QCoreApplication::processEvents not found\n", stderr);
            abort();
        }
        memcpy(&next, &found, sizeof next); /* ISO C has no cast from object to function pointer */
    }
    if (counter != NULL) __atomic_fetch_add(counter, 1, __ATOMIC_RELAXED);
    next(flags);
}
