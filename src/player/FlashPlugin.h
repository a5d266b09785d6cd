#pragma once
// Finding and loading the SWF engine plugin.

#include "app/ShockwaveFlash.h"

#include <QString>
#include <QStringList>

// Where the plugin may be: "plugins" beside the executable, then the installed library folder.
QStringList FlashPluginCandidates();
// The plugin in use, else the first candidate that exists; "" when there is none.
QString FlashPluginFile();
// The plugin's control maker; null with the reason in errorText when it cannot be loaded.
TFlashControlFactory* LoadFlashPlugin(QString* fileName = nullptr, QString* errorText = nullptr);
