/*
 * Builds a short text report on the Flash plugin file from its version texts, and shows it in an
 * information box whose text can be copied.
 */
#include "dialogs/FlashInfo.h"

#include "controls/CopyableMessageBox.h"
#include "dialogs/VersionInfo.h"
#include "player/FlashPlugin.h"

#include <QFileInfo>
#include <QMessageBox>

QString FlashInfoText(const QString& pluginPath) {
    QString text;
    // An empty path or one that is not a regular file leaves the text empty, so it falls through
    // to the fallback line below.
    if (!pluginPath.isEmpty() && QFileInfo(pluginPath).isFile()) {
        const TVersionInfo info(pluginPath);
        text = QStringLiteral("Flash plugin: ") + info.FileDescription + QStringLiteral("\r\n") +
               QStringLiteral("Version: ") + info.FileVersion + QStringLiteral("\r\n") +
               QStringLiteral("File name: ") + pluginPath;
    }
    if (text.isEmpty())
        text = QStringLiteral("No Flash plugin found");
    return text;
}

void ShowFlashInfo(QWidget* owner, const QString& caption) {
    QMessageBox box(owner);
    box.setObjectName(QStringLiteral("FlashInfoBox"));
    box.setIcon(QMessageBox::Information);
    box.setWindowTitle(caption);
    // The box shows line ends as they are; CR LF would leave a stray mark on some styles.
    box.setText(FlashInfoText(FlashPluginFile()).replace(QStringLiteral("\r\n"),
                                                        QStringLiteral("\n")));
    // The single Ok button is set before the box is made copyable and shown modally.
    box.setStandardButtons(QMessageBox::Ok);
    MakeCopyable(box);
    box.exec();
}
