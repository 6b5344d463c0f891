// The browser build's choice of front end (BuildMachine of machine_setup.h): the page's,
// always; the native program's choice is machine_setup.cpp.
// Depends on: machine_setup.h, platform/machine.h, platform/browser/browser_host.h.
// Owns: no globals.
#include "main/machine_setup.h"

#include "platform/browser/browser_host.h"
#include "platform/machine.h"

void BuildMachine() { pc::Machine::PowerOn(pc::CreateBrowserHost()); }
