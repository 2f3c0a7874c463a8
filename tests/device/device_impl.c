/* The device decoder's implementation for the host test: built as strict C99 here, and
   compiled as C++ from the same file (tests/device.cmake, device/check.sh). */
#define ZRV_DEVICE_IMPLEMENTATION
#include "device/zrv_device.h"
