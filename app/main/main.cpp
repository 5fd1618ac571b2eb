/*
 * Hands the command line to runDesk() and returns its exit code.
 */
#include "startup.h"

int main(int argc, char **argv)
{
    return vellacor::runDesk(argc, argv);
}
