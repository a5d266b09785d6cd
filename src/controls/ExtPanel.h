#pragma once
// A panel that tells when the mouse enters and leaves it (the full-screen control strip).

#include <QFrame>
#include <functional>

class TExtPanel : public QFrame {
    Q_OBJECT
public:
    explicit TExtPanel(QWidget* parent = nullptr) : QFrame(parent) {}

    std::function<void(QObject* sender)> OnMouseEnter;
    std::function<void(QObject* sender)> OnMouseLeave;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
};
