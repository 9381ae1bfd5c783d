// Export and visibility macros shared by the korvid libraries.
#ifndef UTCORE_UTDEFINE_H
#define UTCORE_UTDEFINE_H

#if defined(_WIN32)
#define KORVID_DECL_EXPORT __declspec(dllexport)
#define KORVID_DECL_IMPORT __declspec(dllimport)
#else
#define KORVID_DECL_EXPORT __attribute__((visibility("default")))
#define KORVID_DECL_IMPORT __attribute__((visibility("default")))
#endif

#ifdef utcore_EXPORTS
#define UTCORE_EXPORT KORVID_DECL_EXPORT
#else
#define UTCORE_EXPORT KORVID_DECL_IMPORT
#endif

#endif
