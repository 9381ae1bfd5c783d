// Umbrella header of kelpix.
#ifndef KELPIX_KELPIX_H
#define KELPIX_KELPIX_H

#include "keldata/keldata.h"

#include "kelpix/kpdefine.h"
#include "kelpix/kpstatus.h"
#include "kelpix/kpimage.h"

#endif
