// kolu: the normaliser's engine from the command line, for scripts and batches.
#include "KoluArguments.h"

int main (int argc, char** argv) { return kolu::cli::runKolu (argc, argv); }
