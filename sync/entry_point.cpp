// The executable only hands over to the program's start-up, which lives in the library so
// that tests run the same code.
#include "main.h"

int main(int argc, char* argv[])
{
    return run_main(argc, argv);
}
