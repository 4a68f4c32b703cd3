#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The program's start-up procedure: what the editor's shell runs once the
// application environment has started. It runs the whole program as the kind
// chosen on the command line, the potentiostat in amplifier-only mode unless
// another was asked for.

// The program kind (0 patch clamp, 1 analysis only, 2 potentiostat, 3 chart)
// and the amplifier-only switch the start-up procedure runs with; the entry
// sets them from its options before the environment starts.
extern uint8_t StartKind_ExecStellion;
extern bool StartAmplOnly_ExecStellion;
// Files named on the command line that do not exist (UTF-8 paths): the
// start-up procedure names each in the notebook, once the notebook exists.
extern std::vector<std::string> MissingFiles_ExecStellion;

// Runs Run_Stellion(StartKind_ExecStellion, StartAmplOnly_ExecStellion);
// FALSE when its start-up step failed.
bool StartQuorix_ExecStellion();
// Installs the start-up procedure into the program identity, and the modules
// below the application into the environment's hooks.
void InitModule_ExecStellion();
