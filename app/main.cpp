/*
 * Passes the process's arguments to RunPapyrell and returns its result as the exit status.
 */
#include "app/Entry.h"

int main(int argc, char** argv) { return RunPapyrell(argc, argv); }
