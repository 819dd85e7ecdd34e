// The executable only hands over to the program's start-up, which lives in the library so
// that tests run the same code.
#include "main.h"

#if defined(__SANITIZE_THREAD__)
// Qt is not built with ThreadSanitizer: the locks and atomics of its connection lists and event
// queue are invisible to it, so that only the program's own races are reported.
extern "C" const char* __tsan_default_suppressions()
{
    return "race:libQt6Core.so\n";
}
#endif

int main(int argc, char* argv[])
{
    return run_main(argc, argv);
}
