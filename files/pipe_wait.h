// How long a named pipe is waited on, for a reader when it is the output and for a
// writer when it is a source: one setting for the whole process (zrv's ZRV_PIPE_WAIT).
#pragma once

namespace vorlix {

// How long a named pipe given as output is waited on for a reader, in milliseconds.
// Also used for named pipes given as sources (files/source_stream.h).
int PipeWaitMilliseconds();
void SetPipeWaitMilliseconds(int milliseconds);

}  // namespace vorlix
