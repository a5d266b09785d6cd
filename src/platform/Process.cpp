/*
 * Launches a file by trying, in order, an address, a file URL, a PATH lookup and the file itself.
 * Executable files go to QProcess::startDetached and everything else goes to OpenWithShell. When
 * waiting is asked for, the pid is wrapped in a TProcessHandle. The handle waits on a Linux
 * process descriptor, or polls with kill when no descriptor can be opened. A TWaitInterrupt's
 * eventfd is polled beside it, so another thread can end the wait early.
 */
#include "platform/Process.h"

#include "platform/Shell.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

QString SystemErrorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

int OpenPidFd(qint64 pid) {
#ifdef SYS_pidfd_open
    // pidfd_open is called through syscall. Without the syscall number in the headers, errno is
    // set to ENOSYS so the constructor falls back to polling.
    return static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
#else
    errno = ENOSYS;
    return -1;
#endif
}

// An address for the desktop rather than a file: "http://...", "mailto:..." and the like.
bool IsAddress(const QString& text) {
    const QUrl url(text);
    // One-letter schemes are left out, so that C:\x is not taken for an address; file: URLs go on
    // as local files.
    return url.isValid() && url.scheme().size() > 1 && !url.isLocalFile();
}

} // namespace

// The eventfd counts Raise calls. It is non-blocking so that Clear on a zero counter returns at
// once instead of waiting.
TWaitInterrupt::TWaitInterrupt() : FFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

TWaitInterrupt::~TWaitInterrupt() {
    if (FFd >= 0)
        close(FFd);
}

void TWaitInterrupt::Raise() {
    const uint64_t one = 1;
    if (FFd >= 0 && write(FFd, &one, sizeof one) < 0) {
        // The counter is full: the waiter is woken anyway.
    }
}

void TWaitInterrupt::Clear() {
    uint64_t value = 0;
    // One read of a non-semaphore eventfd returns the whole count and sets it to zero.
    if (FFd >= 0 && read(FFd, &value, sizeof value) < 0) {
        // Nothing was raised.
    }
}

TProcessHandle::TProcessHandle(qint64 pid) : FPid(pid), FPidFd(OpenPidFd(pid)) {
    // A program that is already gone has ended; any other failure falls back to polling.
    FGoneAtStart = FPidFd < 0 && errno == ESRCH;
}

TProcessHandle::~TProcessHandle() {
    if (FPidFd >= 0)
        close(FPidFd);
}

TProcessHandle::TWaitResult TProcessHandle::WaitForEnd(const TWaitInterrupt& interrupt) const {
    if (FGoneAtStart)
        return Ended;
    if (FPidFd >= 0) {
        pollfd fds[2] = {{FPidFd, POLLIN, 0}, {interrupt.Fd(), POLLIN, 0}};
        if (poll(fds, 2, -1) < 0)
            return Failed;
        // The interrupt is checked first, so it wins when the program ends at the same moment.
        if (fds[1].revents & POLLIN)
            return Interrupted;
        return (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) ? Ended : Failed;
    }
    // Kernels without process descriptors: look again a few times a second.
    while (kill(static_cast<pid_t>(FPid), 0) == 0 || errno == EPERM) {
        pollfd wake{interrupt.Fd(), POLLIN, 0};
        if (poll(&wake, 1, 250) > 0)
            return Interrupted;
    }
    // Reached when kill fails with anything but EPERM, such as ESRCH once the pid is gone; EPERM
    // means the pid still exists under another user.
    return Ended;
}

TLaunchResult LaunchProgram(const QString& file, const QString& parameters, bool wait) {
    TLaunchResult result;
    if (file.isEmpty()) {
        result.Error = SystemErrorText(ENOENT);
        return result;
    }
    if (IsAddress(file)) {
        if (!OpenWithShell(file))
            result.Error = SystemErrorText(ENOENT) + QStringLiteral(" (%1)").arg(file);
        return result;
    }

    QString program = file;
    if (const QUrl url(file); url.isLocalFile()) {
        program = url.toLocalFile();
    } else if (!file.contains(u'/') && !QFileInfo::exists(file)) {
        // A bare name that is not in the current folder is looked up in PATH. A name with "/" is
        // used as given, relative to the current folder.
        program = QStandardPaths::findExecutable(file);
        if (program.isEmpty()) {
            result.Error = SystemErrorText(ENOENT) + QStringLiteral(" (%1)").arg(file);
            return result;
        }
    }
    const QFileInfo info(program);
    if (!info.exists()) {
        result.Error = SystemErrorText(ENOENT) + QStringLiteral(" (%1)").arg(file);
        return result;
    }
    if (!info.isFile() || !info.isExecutable()) {
        // Documents and folders open with the program the desktop has for them.
        if (!OpenWithShell(QUrl::fromLocalFile(info.absoluteFilePath()).toString()))
            result.Error = SystemErrorText(EACCES) + QStringLiteral(" (%1)").arg(file);
        return result;
    }

    QProcess process;
    process.setProgram(info.absoluteFilePath());
    process.setArguments(QProcess::splitCommand(parameters));
    qint64 pid = 0;
    // startDetached makes the program no child of the player; the pid it reports is what the
    // handle waits on.
    if (!process.startDetached(&pid)) {
        const QString reason = process.errorString();
        result.Error = (reason.isEmpty() ? SystemErrorText(ENOEXEC) : reason) +
                       QStringLiteral(" (%1)").arg(file);
        return result;
    }
    // pid stays 0 when none was reported, and then no handle is made even with wait.
    if (wait && pid > 0)
        result.Handle = std::make_shared<TProcessHandle>(pid);
    return result;
}
