#pragma once

class CommandLine;

// The program's arguments, kept from main for the start-up sequence.
CommandLine& ProgramCommandLine();
// Reads every option the game understands into its owner.
void ReadCommandLineOptions();
