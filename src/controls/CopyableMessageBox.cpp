/*
 * Adds a Copy shortcut to the box. The shortcut belongs to the box, so the box captured by the
 * lambda outlives it.
 */
#include "controls/CopyableMessageBox.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMessageBox>
#include <QShortcut>

void MakeCopyable(QMessageBox& box) {
    auto* copy = new QShortcut(QKeySequence::Copy, &box);
    QObject::connect(copy, &QShortcut::activated, &box, [&box] {
        QGuiApplication::clipboard()->setText(box.windowTitle() + QLatin1Char('\n') + box.text());
    });
}
