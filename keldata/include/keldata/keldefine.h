// Export macro of keldata.
#ifndef KELDATA_KELDEFINE_H
#define KELDATA_KELDEFINE_H

#include "utcore/utdefine.h"

#ifdef keldata_EXPORTS
// Taken when keldata_EXPORTS is defined, while keldata itself is being built.
#define KELDATA_EXPORT KORVID_DECL_EXPORT
#else
#define KELDATA_EXPORT KORVID_DECL_IMPORT
#endif

#endif
