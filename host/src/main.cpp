/*
 * Hands the process arguments to run_host and returns its result as exit code.
 */
#include "startup.h"

int main(int argc, char** argv) { return parlint::run_host(argc, argv); }
