// Export macro of plexra.
#ifndef PLEXRA_LUMDEFINE_H
#define PLEXRA_LUMDEFINE_H

#include "utcore/utdefine.h"

#ifdef plexra_EXPORTS
// The library's own build must define plexra_EXPORTS, or its classes are declared as imports.
#define PLEXRA_EXPORT KORVID_DECL_EXPORT
#else
#define PLEXRA_EXPORT KORVID_DECL_IMPORT
#endif

#endif
