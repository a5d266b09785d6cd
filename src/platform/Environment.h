#pragma once
// Environment references written the Windows way, "%NAME%", as playlist commands and registry
// values carry them. "$NAME" is left alone.

#include <QString>
#include <functional>
#include <optional>

// The value of a variable, nullopt when it is not defined.
using TEnvironmentLookup = std::function<std::optional<QString>(const QString& name)>;

// Every %NAME% whose variable is defined is replaced by its value; a reference to an undefined
// variable, "%%" and a lone "%" stay as written.
QString ExpandReferences(const QString& text, const TEnvironmentLookup& lookup);

// ExpandReferences with the variables of this process.
QString ExpandEnvironment(const QString& text);
