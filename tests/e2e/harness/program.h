// The program under test, once started: its end and exit status, its
// stderr, its memory. Killed, if it still runs, when this goes.
#pragma once

#include <sys/types.h>

#include <string>

#include "process.h"

// Where the program's stderr goes.
enum class Stderr {
    file,      // a file the session reads back
    closed,    // nowhere: started with it closed (2>&-)
    gonePipe,  // a pipe whose reader has gone
    fullPipe,  // a pipe already full, whose reader never reads
};

class Program {
public:
    // Starts the command (its stdout goes nowhere); a stderr of Stderr::file
    // goes to `errorsFile`.
    Program(Command command, Stderr stderrTo, std::string errorsFile);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // True once it has ended (its status is then taken).
    bool reapIfEnded();
    int status() const { return status_; }
    // Exit status, or -1 (after killing it) if it is still running at the deadline.
    int waitForExit(milliseconds deadline);
    void signal(int number) const;
    std::string errors() const;  // its stderr so far
    long peakMemoryKb() const;   // its peak resident memory while it runs

private:
    std::string errorsFile_;
    pid_t pid_ = -1;
    int stderrReader_ = -1;  // a full pipe's reading end, kept open
    int status_ = -1;
    bool reaped_ = false;
};
