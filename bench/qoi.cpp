// The QOI reference codec (Debian's libqoi-dev ships it as one header): its code is
// compiled here, once, for the benchmarks that measure it next to ours.
#define QOI_IMPLEMENTATION
#include <qoi.h>
