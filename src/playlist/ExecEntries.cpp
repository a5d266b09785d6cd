/*
 * Turns an entry's text into a program and its parameters, and waits for started programs.
 * SplitCommandLine normalises the prefixes and environment references found in such texts, then
 * cuts at the first separator; LaunchEntry hands the result to LaunchProgram. TWaitThread's worker
 * and the calling thread share FHandle, FStop and FHandedBack under FLock, while FInterrupt breaks
 * a wait that is running.
 */
#include "playlist/ExecEntries.h"

#include "platform/Environment.h"
#include "playlist/PlayListFormat.h"

#include <QFileInfo>

namespace {

// Removes the first occurrence of what, found without regard to case.
void RemoveFirst(QString& text, const QString& what) {
    const qsizetype at = text.indexOf(what, 0, Qt::CaseInsensitive);
    if (at >= 0)
        text.remove(at, what.size());
}

} // namespace

TCommandLine SplitCommandLine(const QString& text) {
    // The name of an existing file is taken whole, so a path containing blanks or commas is never
    // cut.
    const QFileInfo whole(text);
    if (!text.isEmpty() && whole.exists() && !whole.isDir())
        return {text, QString()};

    QString t = text;
    if (t.startsWith(QLatin1String("\\??\\")))
        t.remove(0, 4);
    const QString systemRoot = QStringLiteral("\\SystemRoot\\");
    if (const qsizetype at = t.indexOf(systemRoot, 0, Qt::CaseInsensitive); at >= 0)
        t.replace(at, systemRoot.size(), QStringLiteral("%windir%\\"));
    t = ExpandEnvironment(t);
    // The ".exe" form goes first, or removing "rundll32" would leave ".exe" behind;
    // "shell32.dll,Control_RunDLL" then remains as program and parameters.
    RemoveFirst(t, QStringLiteral("rundll32.exe"));
    RemoveFirst(t, QStringLiteral("rundll32"));
    t = TrimControl(t);

    TCommandLine result{t, QString()};
    bool quoted = false;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c == u'"') {
            quoted = !quoted;
            continue;
        }
        // A comma splits even inside quotes, a blank only outside them: "C:\Prog Files\a.exe" /x
        // splits after the closing quote into C:\Prog Files\a.exe and /x. A separator as the last
        // character leaves the whole text as the program.
        if (c == u',' || (c == u' ' && !quoted)) {
            if (i < t.size() - 1)
                result = {t.left(i), t.mid(i + 1)};
            break;
        }
    }

    QString program = TrimControl(result.Program);
    while (program.startsWith(u'"'))
        program.remove(0, 1);
    while (program.endsWith(u'"'))
        program.chop(1);
    result.Program = TrimControl(program);
    return result;
}

TLaunchResult LaunchEntry(const QString& path, bool wait) {
    const TCommandLine command = SplitCommandLine(path);
    return LaunchProgram(command.Program, command.Parameters, wait);
}

// FThread is the last member, so the lock, the condition and the flags exist before Run starts on
// it.
TWaitThread::TWaitThread(QObject* parent) : QObject(parent), FThread([this] { Run(); }) {}

// The interrupt breaks a WaitForEnd in progress and the notification wakes a wait for a handle or
// for a hand-back, so join can return.
TWaitThread::~TWaitThread() {
    {
        std::lock_guard lock(FLock);
        FStop = true;
        FInterrupt.Raise();
    }
    FWake.notify_all();
    FThread.join();
}

void TWaitThread::WaitFor(std::shared_ptr<TProcessHandle> handle) {
    {
        std::lock_guard lock(FLock);
        // Raising the interrupt ends the wait on the previous program; Run then finds a different
        // handle and starts over.
        FHandle = std::move(handle);
        FInterrupt.Raise();
    }
    FWake.notify_all();
}

void TWaitThread::Run() {
    std::unique_lock lock(FLock);
    while (!FStop) {
        if (!FHandle) {
            FWake.wait(lock);
            continue;
        }
        const std::shared_ptr<TProcessHandle> handle = FHandle;
        // Cleared while still locked, so an interrupt raised by a later WaitFor is never lost.
        FInterrupt.Clear();
        lock.unlock();
        const TProcessHandle::TWaitResult result = handle->WaitForEnd(FInterrupt);
        lock.lock();
        // Woken for a new program or to stop, or a failed wait: look again.
        if (FStop || result != TProcessHandle::Ended || FHandle != handle)
            continue;
        FHandle.reset();
        FHandedBack = false;
        // Runs OnFinished on this object's thread; the worker blocks until it has run, so no new
        // wait starts before the previous end is handled.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (OnFinished)
                    OnFinished();
                {
                    std::lock_guard done(FLock);
                    FHandedBack = true;
                }
                FWake.notify_all();
            },
            Qt::QueuedConnection);
        FWake.wait(lock, [this] { return FHandedBack || FStop; });
    }
}
