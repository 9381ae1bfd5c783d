/*
 * Turns a status code into fixed text that the caller must not free; a value without its own case
 * leaves the switch for a catch-all, never null.
 */
#include "kelpix/kpstatus.h"

const char *kpStatusText(EI_Status status)
{
    switch (status) {
    case EI_Normal:
        return "normal";
    case EI_InvalidObject:
        return "no dataset";
    case EI_MissingAttribute:
        return "missing attribute";
    case EI_InvalidValue:
        return "invalid value";
    case EI_NotSupported:
        return "not supported";
    case EI_MemoryExhausted:
        return "memory exhausted";
    case EI_ShortPixelData:
        return "pixel data too short";
    case EI_NoImage:
        return "no valid image";
    }
    return "unknown status";
}
