#include "platform/Shell.h"

#include <QDesktopServices>
#include <QUrl>

// QUrl::fromUserInput turns plain paths and bare host names into URLs before opening.
bool OpenWithShell(const QString& address) {
    const QUrl url = QUrl::fromUserInput(address);
    if (!url.isValid())
        return false;
    return QDesktopServices::openUrl(url);
}
