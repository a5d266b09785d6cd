#pragma once
// The desktop's "open" operation for web addresses, mail addresses and files.

#include <QString>

// Hands the address to the user's browser, mail program or file handler (xdg-open). Nothing is
// reported back; false only when nothing could be started.
bool OpenWithShell(const QString& address);
