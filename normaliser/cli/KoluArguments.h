#pragma once

namespace kolu::cli
{

/** The `kolu` command: parses the arguments (with --help for each sub-command) and runs the sub-command;
    returns the exit status. [main thread] */
int runKolu (int argc, char** argv);

} // namespace kolu::cli
