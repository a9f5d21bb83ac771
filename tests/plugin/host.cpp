// Loads the plugin named on the command line, calls its sheet_plugin_run() and prints what it
// reports; exits with 1 if the plugin cannot be loaded or fails.

#include <cstddef>
#include <cstdio>
#include <dlfcn.h>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: host <plugin>\n");
        return 2;
    }
    void* plugin = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (plugin == nullptr) {
        std::fprintf(stderr, "host: %s\n", dlerror());
        return 1;
    }
    using Run = int (*)(int, int, char*, std::size_t);
    auto run = reinterpret_cast<Run>(dlsym(plugin, "sheet_plugin_run"));
    if (run == nullptr) {
        std::fprintf(stderr, "host: %s\n", dlerror());
        return 1;
    }
    char report[128];
    const int status = run(40, 2, report, sizeof report);
    if (status == 0)
        std::printf("host: the plugin reports %s\n", report);
    dlclose(plugin);
    return status;
}
