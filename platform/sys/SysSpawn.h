#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Starting another program: posix_spawn with an argument vector, never a shell.
// A name with a "/" runs as it stands; a bare name is looked up in the folder of
// this program and then in the PATH. A trailing ".app" of a Mac program name is dropped.

// The file that a program name stands for, or "" when there is none.
std::string Resolve_SysSpawn(std::string_view name);
// Starts the program with the given arguments (argv[0] is the program's path) in
// the current environment. The process id, or -1 when it could not be started.
int32_t Start_SysSpawn(std::string_view name, const std::vector<std::string>& arguments);
// Waits for a started program to end; its exit status (128 + signal number when
// a signal ended it), or -1 when there is no such child.
int32_t Wait_SysSpawn(int32_t process);
// Lets a started program run on its own; it is reaped when it ends.
void Release_SysSpawn(int32_t process);
// The folder of this program's executable (from /proc/self/exe), without a final "/".
std::string ProgramFolder_SysSpawn();
