// POSIX side: the read end of the pipe the stop handlers write a byte to
// (platform/posix/startup.cpp), for a wait that polls it beside what it waits
// for, so that a stop requested just before the wait began still ends it.
// -1 until the handlers are installed.
#pragma once

int StopWakeDescriptor();
