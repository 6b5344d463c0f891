// The browser build's choice of front end (BuildMachine of machine_setup.h): the page's,
// always, which keeps the settings as the menus change them (web players reload and close
// tabs rather than leave through EXIT); the native program's choice is machine_setup.cpp.
// Depends on: machine_setup.h, frontend/config.h, platform/machine.h,
// platform/browser/browser_host.h. Owns: no globals.
#include "main/machine_setup.h"

#include <cstring>
#include <string>

#include "frontend/config.h"
#include "platform/browser/browser_host.h"
#include "platform/machine.h"

namespace {

// The settings file's 20 bytes as EXIT would write them now.
std::string SettingsNow() {
  const OrvoConfigStruct r = SettingsRecord();
  std::string bytes(sizeof r, '\0');
  std::memcpy(bytes.data(), &r, sizeof r);
  return bytes;
}

}  // namespace

void BuildMachine() { pc::Machine::PowerOn(pc::CreateBrowserHost(&SettingsNow)); }
