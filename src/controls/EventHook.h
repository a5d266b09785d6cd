#pragma once
// An event filter that hands the events of one object to a function; the function returns true
// to stop an event. It lives as long as the watched object.

#include <QObject>
#include <functional>

class TEventHook : public QObject {
public:
    using THandler = std::function<bool(QEvent* event)>;

    static TEventHook* Install(QObject* watched, THandler handler) {
        auto* hook = new TEventHook(watched, std::move(handler));
        watched->installEventFilter(hook);
        return hook;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        return FHandler(event) || QObject::eventFilter(watched, event);
    }

private:
    TEventHook(QObject* watched, THandler handler)
        : QObject(watched), FHandler(std::move(handler)) {}
    THandler FHandler;
};
