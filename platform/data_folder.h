// Where the game's data files are: the current folder, as the game always took them, or,
// when it holds none of them, the folder beside the program that the build or the install
// fills (build/data beside build/vumo; share/vumo from the installed program).
// Depends on: nothing of the machine. Owns: no globals.
#pragma once

#include <string>
#include <vector>

namespace pc {

extern const char* const kDataFiles[5];  // the files the game cannot start without

bool FindDataFolder(const std::vector<std::string>& beside, std::string* message);
//   true when the current folder holds any of kDataFiles, or when it holds none and a folder
//   of beside (each relative to the program's own folder) holds them all: then that folder
//   is made the current one and *message says so. False, with *message saying where it
//   looked and how to start the game, when none does
std::string ProgramFolder();
//   the folder of the running program (/proc/self/exe), or "" where the system does not say

}  // namespace pc
