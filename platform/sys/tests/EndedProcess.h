#pragma once
// A working file named after its process ("<stem><host>.<pid>.<start><ext>",
// ProcessFileName_SysFiles) as a process that has ended leaves it: the name
// this process gives, with the pid of a child that has run and ended. Empty
// when the name does not carry this process's pid.

#include <string>
#include <sys/wait.h>
#include <unistd.h>

inline std::string NamedAfterEndedProcess(const std::string& ownName)
{
    const std::string pid = "." + std::to_string(::getpid()) + ".";
    const size_t at = ownName.find(pid);
    if (at == std::string::npos)
        return "";
    const pid_t ended = ::fork();
    if (ended == 0)
        ::_exit(0);
    if (ended < 0)
        return "";
    ::waitpid(ended, nullptr, 0);
    return ownName.substr(0, at) + "." + std::to_string(ended) + "." + ownName.substr(at + pid.size());
}
