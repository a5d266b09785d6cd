#pragma once
// A window's state, size and position in the settings file, under the section named after the
// form (its object name) and a suffix: "WS" (0 normal, 1 minimised, 2 maximised), "H", "W",
// "T", "L".

#include "app/IniFile.h"

#include <QString>
#include <QWidget>

// Sets size and position at once and returns the state to apply at the first show.
int LoadWindowPlacement(const TIniFile& ini, QWidget* form, const QString& suffix);
// A maximised window writes its state only and keeps the size and position written before.
// Throws EIniFileError when the file refuses a write.
void SaveWindowPlacement(TIniFile& ini, QWidget* form, const QString& suffix, bool savePosition);

// Applies a state read by LoadWindowPlacement.
void ApplyWindowState(QWidget* form, int state);
