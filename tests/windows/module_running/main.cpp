// Waits until a running module holds its named mutex, for the setup tests: they start foldant.exe
// and must know that it has claimed its instance before they start the setup. Exits 0 once the
// mutex exists, 1 when it does not within the seconds given (default 60).

#include <windows.h>

#include <cstdlib>

#include "app/module_constants.h"

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    for (int waited = 0; waited < seconds * 20; ++waited) {
        HANDLE mutex = ::OpenMutexA(SYNCHRONIZE, FALSE, foldant::kModuleGuid);
        if (mutex != nullptr) {
            ::CloseHandle(mutex);
            return 0;
        }
        ::Sleep(50);
    }
    return 1;
}
