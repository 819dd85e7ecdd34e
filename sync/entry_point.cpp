// The executable only hands over to the program's start-up, which lives in the library so
// that tests run the same code.
#define VELMORA_SANITIZER_HOOKS_HERE  // this executable hands the sanitizers their lists
#include "leak_check.h"
#include "thread_sanitizer_suppressions.h"
#include "main.h"

int main(int argc, char* argv[])
{
    return run_main(argc, argv);
}
