/*
 * Runs and ends the child processes of the tests. Shell commands go through a time-limited
 * wrapper, and one that overruns is killed and reported as a GoogleTest failure. Longer-lived
 * children are started by spawn, which resolves the program, its argument and environment pointers
 * and its output descriptors before forking, so that the child has only system calls left to make.
 * The caller then owns the pid and has to reap it, for instance through endChild. environmentWith
 * builds the complete variable list that such a child is given, since execve passes on nothing
 * else.
 */
#include "process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

void pause(milliseconds howLong)
{
    std::this_thread::sleep_for(howLong);
}

// Overlapping matches count, as the search resumes one character after the last: "aa" is found
// twice in "aaa".
int occurrences(const std::string& text, const std::string& part)
{
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

namespace {

// The command under timeout(1), which kills it (and, a moment later, what
// ignores that) when its time is up.
std::string bounded(const std::string& command, milliseconds limit)
{
    std::string quoted = "'";
    for (const char c : command) {
        // Nothing can be escaped inside single quotes, so a quote closes the string, adds an
        // escaped quote and opens it again: it's becomes 'it'\''s'.
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    quoted += "'";
    // timeout takes seconds, fractions included: 1500 ms becomes 1.500000.
    return "timeout -k 5 " + std::to_string(static_cast<double>(limit.count()) / 1000) + " sh -c " +
           quoted;
}

// timeout(1)'s status for a command it killed, and sh's for one killed by
// SIGKILL.
bool timedOut(int status)
{
    return WIFEXITED(status) && (WEXITSTATUS(status) == 124 || WEXITSTATUS(status) == 137);
}

}  // namespace

// Returns standard output only, including what a killed command wrote before its time ran out;
// empty when the pipe cannot be opened.
std::string outputOf(const std::string& command, milliseconds limit)
{
    std::string output;
    if (FILE* pipe = popen(bounded(command, limit).c_str(), "r")) {
        char buffer[65536];
        for (size_t n = 0; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
            output.append(buffer, n);
        }
        if (timedOut(pclose(pipe))) {
            ADD_FAILURE() << "`" << command << "` did not end within " << limit.count()
                          << " ms; killed it";
        }
    }
    return output;
}

// Gives the command's exit status, or -1 when it timed out or did not exit normally.
int run(const std::string& command, milliseconds limit)
{
    const int status = std::system(bounded(command, limit).c_str());
    if (timedOut(status)) {
        ADD_FAILURE() << "`" << command << "` did not end within " << limit.count()
                      << " ms; killed it";
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void endChild(pid_t pid, const std::string& what, milliseconds limit)
{
    kill(pid, SIGTERM);
    const auto end = Clock::now() + limit;
    // WNOHANG gives 0 while the child still runs; once it gives the pid, the child is reaped and
    // the pid must not be used again.
    while (waitpid(pid, nullptr, WNOHANG) != pid) {
        if (Clock::now() >= end) {
            ADD_FAILURE() << what << " did not end within " << limit.count()
                          << " ms of SIGTERM; killed it";
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            return;
        }
        pause(milliseconds(10));
    }
}

// A file that cannot be opened reads as empty text.
std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> environmentWith(const std::vector<std::string>& changes)
{
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string variable = *entry;
        const size_t equals = variable.find('=');
        if (equals != std::string::npos) {
            variables[variable.substr(0, equals)] = variable.substr(equals + 1);
        }
    }
    // A change with "=" sets or replaces a variable, and a bare name such as "DISPLAY" removes it.
    // The split is at the first "=", so values may contain more of them.
    for (const std::string& change : changes) {
        const size_t equals = change.find('=');
        if (equals == std::string::npos) {
            variables.erase(change);
        } else {
            variables[change.substr(0, equals)] = change.substr(equals + 1);
        }
    }
    std::vector<std::string> environment;
    environment.reserve(variables.size());
    for (const auto& [name, value] : variables) {
        std::string variable = name;
        variable += '=';
        variable += value;
        environment.push_back(std::move(variable));
    }
    return environment;
}

namespace {

// The program as execve takes it: a path, looked up on PATH when it is a
// bare name, as execvp would.
std::string programPath(const std::string& name)
{
    if (name.find('/') != std::string::npos) {
        return name;
    }
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        // An empty entry in PATH means the current folder.
        std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    throw std::runtime_error("\"" + name + "\" is not on PATH (is it installed?)");
}

// Pointers into the strings, ending with a null one; the strings must
// outlive them.
std::vector<char*> pointersTo(std::vector<std::string>& words)
{
    std::vector<char*> pointers;
    pointers.reserve(words.size() + 1);
    for (std::string& word : words) {
        pointers.push_back(word.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// The descriptor the child gets for one of its outputs, opened now: -1 to
// close it.
int openedFor(const Output& output, std::vector<int>& ours)
{
    if (output.close) {
        return -1;
    }
    if (output.fd >= 0) {
        return output.fd;
    }
    const std::string path = output.file.empty() ? "/dev/null" : output.file;
    // Close-on-exec keeps this descriptor itself out of the new program; the copy dup2 makes of it
    // does not inherit the flag.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        throw std::runtime_error("cannot open " + path + " for a child's output");
    }
    ours.push_back(fd);
    return fd;
}

// In the child, between fork and exec: system calls only.
void giveOutput(int fd, int target)
{
    if (fd < 0) {
        close(target);
    } else if (fd == target) {
        // dup2 onto the same number does nothing and would leave a close-on-exec flag set, so the
        // flag is cleared here.
        fcntl(fd, F_SETFD, 0);
    } else {
        dup2(fd, target);
    }
}

}  // namespace

// The command is taken by value because argv and envp point into its strings, which have to stay
// alive and unmoved until execve. A program missing from PATH throws here, but a failing execve
// shows only as exit status 127.
pid_t spawn(Command command)
{
    const std::string program = programPath(command.words.at(0));
    const std::vector<char*> argv = pointersTo(command.words);
    const std::vector<char*> envp = pointersTo(command.environment);
    std::vector<int> opened;
    const int out = openedFor(command.out, opened);
    const int errors = openedFor(command.errors, opened);
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (command.core >= 0) {
        CPU_SET(command.core, &cores);
    }
    const pid_t child = fork();
    if (child == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);  // die with the test, not outlive it
        if (!command.workingDirectory.empty() && chdir(command.workingDirectory.c_str()) != 0) {
            _exit(126);
        }
        if (command.core >= 0) {
            sched_setaffinity(0, sizeof cores, &cores);
        }
        for (const int fd : command.closeInChild) {
            close(fd);
        }
        // Standard output comes first, so that errors sent to STDOUT_FILENO follow it to its new
        // target, as the compositor's log needs.
        giveOutput(out, STDOUT_FILENO);
        giveOutput(errors, STDERR_FILENO);
        execve(program.c_str(), argv.data(), envp.data());
        // _exit leaves out the exit handlers and stdio buffers copied from the test process.
        _exit(127);
    }
    // The parent closes its copies before looking at fork's result, so they are released when fork
    // fails too.
    for (const int fd : opened) {
        close(fd);
    }
    if (child < 0) {
        throw std::runtime_error("cannot start " + program);
    }
    return child;
}

// Follows the shell's convention for a child ended by a signal: SIGKILL, number 9, gives 137.
int exitStatusOf(int waitStatus)
{
    if (WIFEXITED(waitStatus)) {
        return WEXITSTATUS(waitStatus);
    }
    return 128 + WTERMSIG(waitStatus);
}
