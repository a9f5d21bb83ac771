// orv/Export.h - the macro that marks what the shared library exports
//
// The library is built with hidden symbols; every class and free function that applications
// use carries ORV_EXPORT, so that it (and its type record and virtual table) stays visible.
// ORV_UTIL_STATIC is defined for users of the static build, ORV_UTIL_BUILDING while the
// library itself is compiled. The static library exports nothing of its own: linked into an
// application's shared library or plugin, its names stay inside that library, so neither
// another copy of orv_util in the process nor the shared liborv_util can take their place.
// Built with ORV_UTIL_STATIC_INTERPOSABLE (the CMake option of that name, ELF platforms), the
// static library keeps the names that the shared one exports visible instead: a plugin that
// carries it, loaded by a program that links the shared liborv_util of the same version, then
// calls the program's library in its place, and shares its state with the program.

#ifndef ORV_EXPORT_H
#define ORV_EXPORT_H

#if defined(_WIN32) || defined(__CYGWIN__)
#if defined(ORV_UTIL_STATIC)
#define ORV_EXPORT
#elif defined(ORV_UTIL_BUILDING)
#define ORV_EXPORT __declspec(dllexport)
#else
#define ORV_EXPORT __declspec(dllimport)
#endif
#elif defined(ORV_UTIL_STATIC) && !defined(ORV_UTIL_STATIC_INTERPOSABLE)
#define ORV_EXPORT
#elif defined(__GNUC__)
#define ORV_EXPORT __attribute__((visibility("default")))
#else
#define ORV_EXPORT
#endif

#endif  // ORV_EXPORT_H
