// Prints the clock this process gets (see clock_probe.h): the median of five probes
// of 50 million steps, in GHz. bench/run.sh prints it before and after each part.
#include <algorithm>
#include <cstdio>

#include "clock_probe.h"

int main() {
    double ghz[5];
    for (double& g : ghz) g = ProbeClockGhz(50'000'000);
    std::sort(ghz, ghz + 5);
    std::printf("%.2f\n", ghz[2]);
    return 0;
}
