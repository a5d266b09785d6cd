/*
 * A command owns a QAction, and the command list owns each command as its QObject parent. The
 * action's triggered signal reaches Triggered, which restores the check mark and calls Execute.
 * Execute runs the list's Update, stops if the command is disabled, applies the toggle, then runs
 * the handler. Exceptions derived from std::exception are reported through the list's OnError.
 * Radio groups work through the list's UncheckGroup. ShortCutToKeySequence turns the stored
 * numeric shortcuts into Qt key sequences.
 */
#include "controls/Command.h"

#include <exception>

QKeySequence ShortCutToKeySequence(int shortCut) {
    if (shortCut <= 0)
        return QKeySequence();
    // The low byte is the key code; the modifier flags sit above it (8192, 16384, 32768).
    const int code = shortCut & 0xFF;
    int key = 0;
    if ((code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9'))
        key = code; // Qt's keys for letters and digits are their ASCII codes
    else if (code >= 112 && code <= 135)
        key = Qt::Key_F1 + (code - 112);
    else if (code >= 96 && code <= 105)
        key = Qt::Key_0 + (code - 96); // number pad digits
    else {
        switch (code) {
        case 8:
            key = Qt::Key_Backspace;
            break;
        case 9:
            key = Qt::Key_Tab;
            break;
        case 13:
            key = Qt::Key_Return;
            break;
        case 27:
            key = Qt::Key_Escape;
            break;
        case 32:
            key = Qt::Key_Space;
            break;
        case 33:
            key = Qt::Key_PageUp;
            break;
        case 34:
            key = Qt::Key_PageDown;
            break;
        case 35:
            key = Qt::Key_End;
            break;
        case 36:
            key = Qt::Key_Home;
            break;
        case 37:
            key = Qt::Key_Left;
            break;
        case 38:
            key = Qt::Key_Up;
            break;
        case 39:
            key = Qt::Key_Right;
            break;
        case 40:
            key = Qt::Key_Down;
            break;
        case 45:
            key = Qt::Key_Insert;
            break;
        case 46:
            key = Qt::Key_Delete;
            break;
        case 106:
            key = Qt::Key_Asterisk;
            break;
        case 107:
            key = Qt::Key_Plus;
            break;
        case 109:
            key = Qt::Key_Minus;
            break;
        case 110:
            key = Qt::Key_Period;
            break;
        case 111:
            key = Qt::Key_Slash;
            break;
        case 186:
            key = Qt::Key_Semicolon;
            break;
        case 187:
            key = Qt::Key_Equal;
            break;
        case 188:
            key = Qt::Key_Comma;
            break;
        case 189:
            key = Qt::Key_Minus;
            break;
        case 190:
            key = Qt::Key_Period;
            break;
        case 191:
            key = Qt::Key_Slash;
            break;
        default:
            // An unlisted key code gives an empty sequence, which leaves the action with no
            // shortcut.
            return QKeySequence();
        }
    }
    int modifiers = 0;
    if (shortCut & scShift)
        modifiers |= Qt::SHIFT;
    if (shortCut & scCtrl)
        modifiers |= Qt::CTRL;
    if (shortCut & scAlt)
        modifiers |= Qt::ALT;
    // Example: 16384 + 83 ('S') gives Ctrl+S.
    return QKeySequence(key | modifiers);
}

TCommand::TCommand(TCommandList* list, const QString& name)
    : QObject(list), FList(list), FAction(new QAction(this)) {
    setObjectName(name);
    FAction->setObjectName(name);
    connect(FAction, &QAction::triggered, this, &TCommand::Triggered);
}

void TCommand::SetHint(const QString& hint) {
    FHint = hint;
    FAction->setToolTip(hint);
    FAction->setStatusTip(hint);
}

void TCommand::SetShortCut(int shortCut) {
    FShortCut = shortCut;
    FAction->setShortcut(ShortCutToKeySequence(shortCut));
}

void TCommand::SetChecked(bool checked) {
    // The other group members are unchecked before this one is marked. Done through this method, a
    // group never shows two checked members.
    if (checked && FGroupIndex > 0)
        FList->UncheckGroup(FGroupIndex, this);
    FChecked = checked;
    // The action stays checkable while checked, even without toggling or a group, so that its mark
    // can show.
    FAction->setCheckable(FAutoCheck || FGroupIndex > 0 || checked);
    FAction->setChecked(checked);
}

void TCommand::SetAutoCheck(bool autoCheck) {
    FAutoCheck = autoCheck;
    FAction->setCheckable(FAutoCheck || FGroupIndex > 0 || FChecked);
}

void TCommand::SetGroupIndex(int group) {
    FGroupIndex = group;
    FAction->setCheckable(FAutoCheck || FGroupIndex > 0 || FChecked);
}

void TCommand::Triggered() {
    // QAction has already flipped its own check mark; the rules decide the real state.
    FAction->setChecked(FChecked);
    Execute();
}

bool TCommand::Execute() {
    // The update runs before the enabled test, so OnUpdate can enable or disable this very command
    // in time.
    FList->Update();
    if (!Enabled())
        return false;
    if (FAutoCheck)
        SetChecked(FGroupIndex > 0 ? true : !FChecked);
    if (FHandler) {
        // Only std::exception is caught; when OnError is empty, the message is dropped.
        try {
            FHandler();
        } catch (const std::exception& e) {
            if (FList->OnError)
                FList->OnError(QString::fromUtf8(e.what()));
        }
    }
    // The result is true even when there is no handler or the handler threw.
    return true;
}

TCommandList::TCommandList(QObject* owner) : QObject(owner) {}

TCommand* TCommandList::Add(const QString& name) {
    // Names are not checked for duplicates, so Find returns the first command added under a name.
    auto* command = new TCommand(this, name);
    FCommands.push_back(command);
    return command;
}

TCommand* TCommandList::Find(const QString& name) const {
    for (TCommand* command : FCommands) {
        if (command->objectName() == name)
            return command;
    }
    return nullptr;
}

void TCommandList::Update() {
    if (OnUpdate)
        OnUpdate();
}

void TCommandList::UncheckGroup(int group, TCommand* except) {
    for (TCommand* command : FCommands) {
        // The fields are written directly rather than through SetChecked, so UncheckGroup is not
        // re-entered and no handler runs.
        if (command != except && command->FGroupIndex == group && command->FChecked) {
            command->FChecked = false;
            command->FAction->setChecked(false);
        }
    }
}
