// Umbrella header of utcore.
#ifndef UTCORE_UTCORE_H
#define UTCORE_UTCORE_H

#include "utcore/utdefine.h"
#include "utcore/utstring.h"
#include "utcore/utcond.h"
#include "utcore/utlist.h"
#include "utcore/utvector.h"
#include "utcore/utfname.h"

#endif
