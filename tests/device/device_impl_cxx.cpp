// The same implementation file compiled as C++: the header must build in both languages.
#include "device_impl.c"
