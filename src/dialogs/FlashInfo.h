#pragma once
// "Installed Flash Information": which engine plugin the player would use, with its
// description, version and file.

#include <QString>

class QWidget;

// The report for the plugin file at path: three lines (description, version, file name), or
// "No Flash plugin found" when no file is there.
QString FlashInfoText(const QString& pluginPath);

// Shows the report in an information box owned by owner, with caption as its title.
void ShowFlashInfo(QWidget* owner, const QString& caption);
