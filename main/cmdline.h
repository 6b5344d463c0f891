// The program's command line: the options players set most, each one of the VUMO_* settings
// of the environment under another name. An option sets its setting for this run, over the
// environment's, before the machine is built; the setting's own reader then takes it.
// Depends on: nothing. Owns: no globals.
#pragma once

constexpr int kGoOn = -1;  // TakeCommandLine: start the game

int TakeCommandLine(int argc, char** argv);
//   the options into their settings, then the game's own settings (VUMO_SOUND,
//   VUMO_REDUCE_FLASHING) into the game's configuration; kGoOn to start, or the exit code:
//   0 after --help or --version (on stdout), 2 after one line on stderr naming a bad option
//   or value. With no option nothing is set.
