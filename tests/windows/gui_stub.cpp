// An empty Windows GUI program that carries the executable's resources, so that the
// resource script, the manifest and the subsystem can be checked without Qt for Windows.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    return 0;
}
