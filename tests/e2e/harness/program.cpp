/*
 * Starts a child process with a chosen kind of stderr and follows it to its end. The constructor
 * prepares the stderr target before spawning, since the child gets it as it then stands. From
 * there on the pid is the shared state: reapIfEnded() collects the exit status without blocking,
 * waitForExit() polls it until a deadline, and the destructor kills and reaps a child that neither
 * has collected.
 */
#include "program.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <utility>

Program::Program(Command command, Stderr stderrTo, std::string errorsFile)
    : errorsFile_(std::move(errorsFile))
{
    // A pipe for stderr: only its writing end for the program, the reader
    // gone at once or there and never reading.
    int pipeEnds[2] = {-1, -1};
    // Close-on-exec keeps the program from inheriting the reading end: if it held a copy, the
    // pipe's reader would never be gone.
    if ((stderrTo == Stderr::gonePipe || stderrTo == Stderr::fullPipe) &&
        pipe2(pipeEnds, O_CLOEXEC) != 0) {
        throw std::runtime_error("cannot make a pipe for stderr");
    }
    if (stderrTo == Stderr::fullPipe) {
        // Filled to the brim without waiting, then blocking again, as the
        // program gets it.
        const int flags = fcntl(pipeEnds[1], F_GETFL);
        fcntl(pipeEnds[1], F_SETFL, flags | O_NONBLOCK);
        const std::string filler(4096, 'x');
        // Ends when the pipe is full and write() returns -1. With Linux's usual 64 KiB pipe, 16
        // writes succeed and the 17th fails.
        while (write(pipeEnds[1], filler.data(), filler.size()) > 0) {
        }
        fcntl(pipeEnds[1], F_SETFL, flags);
    }
    command.out = Output::toNull();
    switch (stderrTo) {
    case Stderr::file:
        command.errors = Output::toFile(errorsFile_);
        break;
    case Stderr::closed:
        command.errors = Output::closed();
        break;
    case Stderr::gonePipe:
    case Stderr::fullPipe:
        command.errors = Output::toDescriptor(pipeEnds[1]);
        break;
    }
    try {
        pid_ = spawn(std::move(command));
    } catch (...) {
        for (const int fd : pipeEnds) {
            if (fd >= 0) {
                close(fd);
            }
        }
        throw;
    }
    if (pipeEnds[0] >= 0) {
        close(pipeEnds[1]);
        if (stderrTo == Stderr::fullPipe) {
            stderrReader_ = pipeEnds[0];
        } else {
            close(pipeEnds[0]);
        }
    }
}

Program::~Program()
{
    if (!reaped_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (stderrReader_ >= 0) {
        close(stderrReader_);
    }
}

bool Program::reapIfEnded()
{
    int waitStatus = 0;
    if (!reaped_ && waitpid(pid_, &waitStatus, WNOHANG) == pid_) {
        reaped_ = true;
        status_ = exitStatusOf(waitStatus);
    }
    return reaped_;
}

int Program::waitForExit(milliseconds deadline)
{
    const auto end = Clock::now() + deadline;
    while (!reapIfEnded()) {
        if (Clock::now() >= end) {
            ADD_FAILURE() << "the program did not end within " << deadline.count()
                          << " ms; killed it. Its stderr: " << errors();
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            // Once reaped, the pid may be reused by the kernel, so this keeps reapIfEnded() and
            // the destructor from touching it again.
            reaped_ = true;
            status_ = -1;
            break;
        }
        pause(milliseconds(10));
    }
    return status_;
}

void Program::signal(int number) const
{
    kill(pid_, number);
}

std::string Program::errors() const
{
    return readText(errorsFile_);
}

long Program::peakMemoryKb() const
{
    const std::string status = readText("/proc/" + std::to_string(pid_) + "/status");
    const size_t at = status.find("VmHWM:");
    // Skips the label's six characters; std::atol then passes over blanks and stops at the unit,
    // so "VmHWM:  51200 kB" gives 51200.
    return at == std::string::npos ? -1 : std::atol(status.c_str() + at + 6);
}
