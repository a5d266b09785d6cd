#pragma once
// Starting a program or document for a playlist entry, and waiting for a started program to
// end. A program file (one with the executable bit) is started directly with its parameters as
// an argument list, never through a shell; any other file or address goes to the desktop's
// "open" (xdg-open), which gives nothing to wait for. A started program is not the player's
// child: it keeps running when the player ends, as a program the desktop started would.

#include <QString>
#include <QStringList>
#include <memory>

// Wakes a thread blocked in TProcessHandle::WaitForEnd.
class TWaitInterrupt {
public:
    TWaitInterrupt();
    ~TWaitInterrupt();
    TWaitInterrupt(const TWaitInterrupt&) = delete;
    TWaitInterrupt& operator=(const TWaitInterrupt&) = delete;

    void Raise();
    // Takes back every Raise so far.
    void Clear();
    int Fd() const { return FFd; }

private:
    int FFd = -1;
};

// A program started with waiting.
class TProcessHandle {
public:
    enum TWaitResult { Ended, Interrupted, Failed };

    explicit TProcessHandle(qint64 pid);
    ~TProcessHandle();
    TProcessHandle(const TProcessHandle&) = delete;
    TProcessHandle& operator=(const TProcessHandle&) = delete;

    qint64 ProcessId() const { return FPid; }
    // Blocks until the program has ended or interrupt is raised. Failed: the wait itself broke
    // off (a signal) and may be tried again.
    TWaitResult WaitForEnd(const TWaitInterrupt& interrupt) const;

private:
    qint64 FPid;
    int FPidFd = -1;
    bool FGoneAtStart = false;
};

struct TLaunchResult {
    // The program to wait for; only when waiting was asked for and a program was started.
    std::shared_ptr<TProcessHandle> Handle;
    // Why nothing could be started, ready to show; "" when the start succeeded.
    QString Error;
};

// Starts file with parameters (split into arguments as a command line's quotes say). A file
// name without a folder is looked up in PATH. Without wait the result never holds a handle.
TLaunchResult LaunchProgram(const QString& file, const QString& parameters, bool wait);
