// Starting and watching the processes of a test: the display server, the
// program, the tools. Everything a child needs (its words, its whole
// environment, where its output goes) is made before the fork, so that
// the child only sets up its descriptors and execs.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

void pause(milliseconds howLong);
// How many times `part` occurs in `text` (a message in stderr, say).
int occurrences(const std::string& text, const std::string& part);
// What a shell command writes to its standard output, if it ends within
// the time given: else it is killed, and the test fails saying so.
std::string outputOf(const std::string& command, milliseconds limit = milliseconds(30000));
// Runs a shell command as outputOf does, for its exit status (-1 when it
// was killed, or could not start).
int run(const std::string& command, milliseconds limit = milliseconds(30000));
// Ends a child of ours (a display server, say): SIGTERM, then SIGKILL if it
// has not ended within the time given, and the test fails saying so.
void endChild(pid_t pid, const std::string& what, milliseconds limit = milliseconds(10000));
// A file's content, or nothing.
std::string readText(const std::string& path);

// Our own environment with changes made to it: "NAME=value" sets NAME, a
// bare "NAME" unsets it; later changes win.
std::vector<std::string> environmentWith(const std::vector<std::string>& changes);

// Where a child's standard output or error goes.
struct Output {
    static Output toNull() { return {}; }
    static Output toFile(const std::string& path) { return {path, -1, false}; }
    static Output toDescriptor(int fd) { return {"", fd, false}; }
    static Output closed() { return {"", -1, true}; }

    std::string file;  // written from the start; /dev/null when empty and no fd
    int fd = -1;       // a descriptor of ours, given to the child as it is
    bool close = false;
};

struct Command {
    std::vector<std::string> words;        // the first is looked up on PATH
    std::vector<std::string> environment;  // the whole of it, as environmentWith gives
    std::string workingDirectory;          // or ours
    int core = -1;                         // the one core it may run on, or -1 for any
    Output out;
    Output errors;
    std::vector<int> closeInChild;  // descriptors of ours the child must not keep
};

// Starts the command in a child that dies with the test. Throws when the
// command's program is not on PATH or the child cannot be made.
pid_t spawn(Command command);

// A child's exit status, or 128 + the signal that ended it.
int exitStatusOf(int waitStatus);
