#pragma once
// A command of a window: a QAction that runs by fixed rules, whether chosen from a menu, a tool
// button, a shortcut or from code. The list's update runs first; a disabled command then does
// nothing; a toggling command inverts its checked state (a member of a radio group becomes
// checked and unchecks the others); then its handler runs. A handler's exception is shown by
// the list's error routine and the program continues.

#include <QAction>
#include <QKeySequence>
#include <QObject>
#include <QString>
#include <functional>
#include <vector>

class TCommandList;

// Shortcuts are kept as numbers: a key code plus 8192 for Shift, 16384 Ctrl, 32768 Alt.
enum TShortCutModifier { scShift = 8192, scCtrl = 16384, scAlt = 32768 };
QKeySequence ShortCutToKeySequence(int shortCut);

class TCommand : public QObject {
    Q_OBJECT
public:
    TCommand(TCommandList* list, const QString& name);

    QAction* Action() const { return FAction; }
    TCommandList* List() const { return FList; }

    QString Caption() const { return FAction->text(); }
    void SetCaption(const QString& caption) { FAction->setText(caption); }
    QString Hint() const { return FHint; }
    void SetHint(const QString& hint);
    int ShortCut() const { return FShortCut; }
    void SetShortCut(int shortCut);

    bool Enabled() const { return FAction->isEnabled(); }
    void SetEnabled(bool enabled) { FAction->setEnabled(enabled); }
    bool Checked() const { return FChecked; }
    // Checking a member of a radio group unchecks the others.
    void SetChecked(bool checked);

    bool AutoCheck() const { return FAutoCheck; }
    void SetAutoCheck(bool autoCheck);
    int GroupIndex() const { return FGroupIndex; }
    void SetGroupIndex(int group);

    bool HasHandler() const { return static_cast<bool>(FHandler); }
    void SetHandler(std::function<void()> handler) { FHandler = std::move(handler); }

    // Runs the command by the rules above; false when it was disabled.
    bool Execute();

private:
    friend class TCommandList;
    void Triggered();

    TCommandList* FList;
    QAction* FAction;
    QString FHint;
    int FShortCut = 0;
    bool FChecked = false;
    bool FAutoCheck = false;
    int FGroupIndex = 0;
    std::function<void()> FHandler;
};

class TCommandList : public QObject {
    Q_OBJECT
public:
    explicit TCommandList(QObject* owner);

    // Creates a command owned by this list.
    TCommand* Add(const QString& name);
    TCommand* Find(const QString& name) const;
    const std::vector<TCommand*>& Commands() const { return FCommands; }

    // The update that runs before every command (and at idle time, once playback brings it).
    std::function<void()> OnUpdate;
    // Shows a message from a handler's exception.
    std::function<void(const QString& message)> OnError;

    void Update();

private:
    friend class TCommand;
    void UncheckGroup(int group, TCommand* except);

    std::vector<TCommand*> FCommands;
};
