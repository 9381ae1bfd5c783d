// Export macro of kelpix.
#ifndef KELPIX_KPDEFINE_H
#define KELPIX_KPDEFINE_H

#include "utcore/utdefine.h"

#ifdef kelpix_EXPORTS
// Applies while kelpix itself is built; code using the library imports instead.
#define KELPIX_EXPORT KORVID_DECL_EXPORT
#else
#define KELPIX_EXPORT KORVID_DECL_IMPORT
#endif

#endif
