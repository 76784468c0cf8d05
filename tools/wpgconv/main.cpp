/*
 * Hands the arguments to runCommandLine, whose result becomes the exit status.
 */
#include "wpgconv/cli.h"

int main(int argc, char** argv) { return wpgconv::runCommandLine(argc, argv); }
