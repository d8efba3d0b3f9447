#pragma once

#include <functional>

class QThreadPool;

// The pool the program's own long jobs run on: decoding large replies, making and freeing
// large lists, reading XML batches, writing files. Qt's raster painting splits a large fill
// into jobs on the global pool and waits for them, so a job of ours that held a global
// thread for a second would hold the window still as long; ours run apart. Any thread may
// call it. The application waits for the pool's jobs as it ends, after which this gives the
// global pool, which the application then waits for too.
QThreadPool* workerPool();

// The pool that lets go of large lists and caches: one thread, kept, that runs below the
// other threads' priority, so that a list freed while the user clicks does not take the core
// from the window (on one core it held the first paint of a quick filter back by tens of
// milliseconds). Waited for as the application ends, as workerPool().
QThreadPool* releasePool();

// Runs `job` on releasePool(), then asks the allocator to give the freed pages back; on the
// spot once the application is ending.
void startRelease(std::function<void()> job);

// How many releases started have not ended: their job and the allocator's trim after it. The
// sign a test waits for; idle-looking pools are none (a release may be handed over later, and
// waiting for a pool's jobs ends its threads).
int releasesUnderWay();
