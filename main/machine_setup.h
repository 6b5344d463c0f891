// The choice of front end and the machine built on it: the program's first step.
// Depends on: nothing. Owns: no globals.
#pragma once

void BuildMachine();
//   the machine, powered on with the front end the environment chooses: headless for
//   scripted, replayed or explicitly headless runs (VUMO_HEADLESS=1, VUMO_SCRIPT or
//   VUMO_REPLAY set), the SDL window otherwise; a bad setting is one line on stderr and
//   exit code 2, no display one line and exit code 1
