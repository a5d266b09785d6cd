#pragma once
// Playlist entries that are programs: how an entry's text becomes a program and its
// parameters, starting it, and the thread that waits for a started program to end.

#include "platform/Process.h"

#include <QObject>
#include <QString>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

struct TCommandLine {
    QString Program;
    QString Parameters;
};

// The program and the parameters of an entry's text: the whole text when a file of that name
// exists; otherwise the text up to the first blank outside double quotes or the first comma,
// with %NAME% references expanded and the quotes around the program removed.
TCommandLine SplitCommandLine(const QString& text);

// Starts the entry's program (SplitCommandLine, then LaunchProgram).
TLaunchResult LaunchEntry(const QString& path, bool wait);

// Waits for one started program at a time on a thread of its own and hands its end to the
// thread this object lives on (the user-interface thread), waiting until OnFinished has run.
class TWaitThread : public QObject {
public:
    explicit TWaitThread(QObject* parent = nullptr);
    ~TWaitThread() override;

    // The program to wait for from now on; a program waited for so far is no longer watched.
    // Null forgets the present one.
    void WaitFor(std::shared_ptr<TProcessHandle> handle);

    // Runs on this object's thread when the program waited for has ended.
    std::function<void()> OnFinished;

private:
    void Run();

    std::mutex FLock;
    std::condition_variable FWake;
    std::shared_ptr<TProcessHandle> FHandle;
    TWaitInterrupt FInterrupt;
    bool FStop = false;
    bool FHandedBack = false;
    std::thread FThread;
};
