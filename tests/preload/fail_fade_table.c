/* Preloaded into the intro by a scenario test: refuses the one request for 64 palettes of
   768 bytes, so the real program takes its out-of-memory path. Every other request goes on. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stddef.h>
#include <string.h>

static void* (*nextCalloc)(size_t, size_t);
static char bootstrap[4096]; /* dlsym may ask for memory before it can answer */
static size_t bootstrapUsed;

void* calloc(size_t count, size_t size) {
    if (count == 64 && size == 768) {
        errno = ENOMEM;
        return NULL;
    }
    if (nextCalloc == NULL) {
        static int resolving;
        if (resolving) {
            size_t bytes = (count * size + 15) & ~(size_t)15;
            if (bootstrapUsed + bytes > sizeof bootstrap) return NULL;
            void* block = bootstrap + bootstrapUsed;
            bootstrapUsed += bytes;
            memset(block, 0, bytes);
            return block;
        }
        resolving = 1;
        void* found = dlsym(RTLD_NEXT, "calloc");
        memcpy(&nextCalloc, &found, sizeof found);
        resolving = 0;
        if (nextCalloc == NULL) return NULL;
    }
    return nextCalloc(count, size);
}
