#pragma once

class QThreadPool;

// The pool the program's own long jobs run on: decoding large replies, making and freeing
// large lists, reading XML batches, writing files. Qt's raster painting splits a large fill
// into jobs on the global pool and waits for them, so a job of ours that held a global
// thread for a second would hold the window still as long; ours run apart. Any thread may
// call it. The application waits for the pool's jobs as it ends, after which this gives the
// global pool, which the application then waits for too.
QThreadPool* workerPool();
