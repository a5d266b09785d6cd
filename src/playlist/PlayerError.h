#pragma once
// An error the user must see: the message is already formatted and translated. Loading and
// saving raise it; the main window's error box shows what() and the program continues.

#include <QString>
#include <stdexcept>

class EPlayerError : public std::runtime_error {
public:
    explicit EPlayerError(const QString& message)
        : std::runtime_error(message.toStdString()), FMessage(message) {}

    const QString& Message() const { return FMessage; }

private:
    QString FMessage;
};
