/* Linked into every program of an address-sanitized build. When TAVELO_KEEP_LOADED names a
 * library, the program loads it at start and keeps it until it exits. Mesa unloads its GL driver
 * when the X display closes, before the leak check at exit, which then finds the blocks the
 * driver still held unreferenced and cannot even name the library they came from. */
#include <dlfcn.h>
#include <stdlib.h>

__attribute__((constructor)) static void tavelo_keep_loaded(void)
{
    const char* path = getenv("TAVELO_KEEP_LOADED");
    if (path && *path)
        (void)dlopen(path, RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE);
}
