// The executable only hands over to the program's start-up, which lives in the library so
// that tests run the same code.
#define VELMORA_LEAK_SUPPRESSIONS_HERE
#include "leak_check.h"
#include "main.h"

#if defined(__SANITIZE_THREAD__)
#include "thread_sanitizer_suppressions.h"

extern "C" const char* __tsan_default_suppressions()
{
    return kThreadSanitizerSuppressions;
}
#endif

int main(int argc, char* argv[])
{
    return run_main(argc, argv);
}
