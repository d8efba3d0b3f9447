#pragma once

// Windows process set-up done before Qt starts. Qt-free. Linux needs none of it: a program
// started from a terminal inherits its output, and there is no COM.
#ifdef _WIN32

namespace host_windows {

// The program is a GUI program without a console of its own. Attaches to the console of the
// process that started it; failing that, under a debugger, opens a new console
// (createDebugConsole); otherwise output goes nowhere. Call first in main.
void attachConsole();

// Opens a new console and points standard output and error at it ("CONOUT$", else the
// standard output's descriptor). Does nothing when no console can be opened.
void createDebugConsole();

// Makes the calling thread a single-threaded COM apartment, before QApplication (which then
// finds the apartment it wants already there). Gives the result of CoInitializeEx: S_OK, or
// S_FALSE when the thread already was such an apartment.
long initializeComApartment();
// Balances one initializeComApartment; called only after a normal end of the event loop.
void uninitializeComApartment();

}  // namespace host_windows

#endif
