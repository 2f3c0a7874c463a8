#include "files/pipe_wait.h"

#include <atomic>

namespace vorlix {

namespace {

// Atomic: a program's other threads may read it while the CLI sets it.
std::atomic<int> pipeWaitMs{60000};

}  // namespace

int PipeWaitMilliseconds() { return pipeWaitMs.load(); }

void SetPipeWaitMilliseconds(int milliseconds) { pipeWaitMs.store(milliseconds); }

}  // namespace vorlix
