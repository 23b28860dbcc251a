/*
 * Entry point: hands the arguments to runParlivoHost and returns its exit code.
 */
#include "host/host_application.h"

int main(int argc, char **argv)
{
    return runParlivoHost(argc, argv);
}
