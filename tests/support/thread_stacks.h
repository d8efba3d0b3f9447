#pragma once

// Prints every thread's stack of this program to stderr, through gdb where it is installed, so
// that a test stopped by its watchdog shows where it was waiting. Does nothing elsewhere.
void printThreadStacks();
