/*
 * Turns a recorded input.json event list into calls on a core::Movie. Load parses each JSON entry
 * into an Event, mapping key descriptions through ReadKey and RecordedKey to key and character
 * codes, and drops entries it cannot map. Next plays the stored events from the cursor next_ until
 * a Wait, scaling positions by scale_, and keeps SetClipboard text in clipboard_ for later Paste
 * events. ReplayInputs ties these to a tick callback with one tick and one Next per iteration.
 * Load must run before Next, since Load resets both the list and the cursor.
 */
#include "InputReplay.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace corpus {

namespace {

// US keyboard codes of the punctuation keys, as Flash reports them.
int PunctuationCode(char32_t c) {
    // Shifted and unshifted characters of one key share its code, e.g. ';' and ':' both give 186.
    // The shifted digit row maps to the digit's own code, so '!' gives 49 as '1' does. Any other
    // character gives 0, which RecordedKey reads as an unknown key.
    switch (c) {
    case ';':
    case ':':
        return 186;
    case '=':
    case '+':
        return 187;
    case ',':
    case '<':
        return 188;
    case '-':
    case '_':
        return 189;
    case '.':
    case '>':
        return 190;
    case '/':
    case '?':
        return 191;
    case '`':
    case '~':
        return 192;
    case '[':
    case '{':
        return 219;
    case '\\':
    case '|':
        return 220;
    case ']':
    case '}':
        return 221;
    case '\'':
    case '"':
        return 222;
    case '!':
        return 49;
    case '@':
        return 50;
    case '#':
        return 51;
    case '$':
        return 52;
    case '%':
        return 53;
    case '^':
        return 54;
    case '&':
        return 55;
    case '*':
        return 56;
    case '(':
        return 57;
    case ')':
        return 48;
    default:
        return 0;
    }
}

// Returns the first code point of s, or 0 when s is empty; toUcs4 joins surrogate pairs, so a
// character outside the BMP comes back whole.
char32_t FirstCodePoint(const QString& s) {
    if (s.isEmpty())
        return 0;
    const QList<uint> ucs4 = s.toUcs4();
    return ucs4.isEmpty() ? 0 : char32_t(ucs4[0]);
}

// A recorded key is either a name string such as "Tab" or an object with "Char" or "Numpad". Any
// other shape returns false, and Load then drops the event.
bool ReadKey(const QJsonValue& key, int& keyCode, int& charCode) {
    if (key.isString())
        return RecordedKey(key.toString().toStdString(), 0, false, keyCode, charCode);
    const QJsonObject o = key.toObject();
    if (o.contains("Char"))
        return RecordedKey("", FirstCodePoint(o["Char"].toString()), false, keyCode, charCode);
    if (o.contains("Numpad"))
        return RecordedKey("", FirstCodePoint(o["Numpad"].toString()), true, keyCode, charCode);
    return false;
}

} // namespace

// With no name, both codes come from the character: charCode is the code point itself and keyCode
// follows the key. For example 'a' gives keyCode 65 ('A') and charCode 97, and Numpad '1' gives
// keyCode 97 (96 + 1). charCode is set even when false is returned.
bool RecordedKey(const std::string& named, char32_t c, bool numpad, int& keyCode, int& charCode) {
    if (named.empty()) {
        charCode = int(c);
        if (numpad && c >= '0' && c <= '9')
            keyCode = 96 + int(c - '0');
        else if (c >= 'a' && c <= 'z')
            keyCode = int(c - 'a' + 'A');
        else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ')
            keyCode = int(c);
        else
            keyCode = PunctuationCode(c);
        // Zero means PunctuationCode found no key for the character.
        return keyCode != 0;
    }
    // Keys that type nothing, such as modifiers, arrows and function keys, have charCode 0, and
    // Delete types 127 while its key code is 46.
    static const struct {
        const char* name;
        int keyCode, charCode;
    } kNamed[] = {
        {"Tab", 9, 9},           {"Escape", 27, 27},    {"Enter", 13, 13},
        {"Space", 32, 32},       {"Backspace", 8, 8},   {"Delete", 46, 127},
        {"LeftShift", 16, 0},    {"RightShift", 16, 0}, {"LeftControl", 17, 0},
        {"RightControl", 17, 0}, {"LeftAlt", 18, 0},    {"ArrowLeft", 37, 0},
        {"ArrowUp", 38, 0},      {"ArrowRight", 39, 0}, {"ArrowDown", 40, 0},
        {"Home", 36, 0},         {"End", 35, 0},        {"Insert", 45, 0},
        {"PageUp", 33, 0},       {"PageDown", 34, 0},   {"CapsLock", 20, 0},
        {"Pause", 19, 0},        {"NumLock", 144, 0},   {"ScrollLock", 145, 0},
        {"F1", 112, 0},          {"F2", 113, 0},        {"F3", 114, 0},
        {"F4", 115, 0},          {"F5", 116, 0},        {"F6", 117, 0},
        {"F7", 118, 0},          {"F8", 119, 0},        {"F9", 120, 0},
    };
    for (const auto& k : kNamed) {
        if (named == k.name) {
            keyCode = k.keyCode;
            charCode = k.charCode;
            return true;
        }
    }
    // An unknown name leaves keyCode and charCode untouched.
    return false;
}

// Clearing first means a failed load leaves an empty replay whose Done is true, rather than the
// events of an earlier file.
bool InputReplay::Load(const std::string& jsonPath, std::string& error) {
    events_.clear();
    next_ = 0;
    QFile file(QString::fromStdString(jsonPath));
    if (!file.open(QIODevice::ReadOnly)) {
        error = "cannot read " + jsonPath;
        return false;
    }
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parse);
    // A JSON syntax error and a valid document that is not an array both fail here.
    if (parse.error != QJsonParseError::NoError || !doc.isArray()) {
        error = jsonPath + ": not a list of events (" + parse.errorString().toStdString() + ")";
        return false;
    }
    using T = Event::Type;
    for (const QJsonValue& value : doc.array()) {
        // Entries that are not objects read as empty objects with an empty type, and fall through
        // to the skip at the end.
        const QJsonObject o = value.toObject();
        const QString type = o["type"].toString();
        Event e;
        const QJsonArray pos = o["pos"].toArray();
        // Positions are read only from two-element arrays; otherwise x and y stay 0.
        if (pos.size() == 2) {
            e.x = pos[0].toDouble();
            e.y = pos[1].toDouble();
        }
        // A missing "btn" counts as Left and "Middle" sets the middle flag. Any other name clears
        // both flags, which Next sends as OtherMouseButton(false).
        e.leftButton = o["btn"].toString("Left") == "Left";
        e.middleButton = o["btn"].toString() == "Middle";
        if (type == "Wait") {
            e.type = T::Wait;
        } else if (type == "MouseMove") {
            e.type = T::MouseMove;
        } else if (type == "MouseDown") {
            e.type = T::MouseDown;
        } else if (type == "MouseUp") {
            e.type = T::MouseUp;
        } else if (type == "MouseWheel") {
            e.type = T::MouseWheel;
            e.wheelLines = o["lines"].toInt();
        } else if (type == "KeyDown" || type == "KeyUp") {
            e.type = type == "KeyDown" ? T::KeyDown : T::KeyUp;
            // An event whose key ReadKey cannot map is dropped.
            if (!ReadKey(o["key"], e.keyCode, e.charCode))
                continue;
        } else if (type == "TextInput") {
            e.type = T::TextInput;
            e.character = FirstCodePoint(o["codepoint"].toString());
        } else if (type == "TextControl") {
            // Text-field editing commands become TextKey events carrying the key code of the
            // matching key; the Line and Document moves both use 36 and 35.
            const QString code = o["code"].toString();
            e.type = T::TextKey;
            if (code == "Backspace")
                e.keyCode = 8;
            else if (code == "Delete")
                e.keyCode = 46;
            else if (code == "MoveLeft")
                e.keyCode = 37;
            else if (code == "MoveRight")
                e.keyCode = 39;
            else if (code == "MoveLeftLine" || code == "MoveLeftDocument")
                e.keyCode = 36;
            else if (code == "MoveRightLine" || code == "MoveRightDocument")
                e.keyCode = 35;
            else if (code == "Enter") {
                // Enter is typed as a carriage-return character instead of a key.
                e.type = T::TextInput;
                e.character = '\r';
            } else if (code == "Paste") {
                e.type = T::Paste;
            } else {
                // Editing commands without a mapping are dropped.
                continue;
            }
        } else if (type == "SetClipboardText") {
            e.type = T::SetClipboard;
            e.text = o["text"].toString().toStdString();
        } else {
            continue; // wheel, IME and focus events do not reach this engine's movies
        }
        events_.push_back(std::move(e));
    }
    return true;
}

// Returns true after any call that started with events left, whether it stopped at a Wait or ran
// off the end; only later calls return false.
bool InputReplay::Next(core::Movie& movie) {
    if (Done())
        return false;
    using T = Event::Type;
    auto moveTo = [&](const Event& e) {
        // Input pixels times scale_ give stage pixels, and times 20 give the movie's twips; e.g. x
        // 10 at scale 2 becomes 400.
        const double x = e.x * scale_ * 20, y = e.y * scale_ * 20;
        const core::InputState& in = movie.Input();
        // A press or release at the pointer's current place sends no extra move; the 1e-9 margin
        // absorbs floating-point noise.
        if (std::abs(in.mouseX - x) > 1e-9 || std::abs(in.mouseY - y) > 1e-9)
            movie.MouseMove(x, y);
    };
    while (next_ < events_.size()) {
        // The cursor advances before the event runs, so a Wait is consumed and the next call
        // starts just after it.
        const Event& e = events_[next_++];
        switch (e.type) {
        case T::Wait:
            // Events after this Wait stay queued for the next tick.
            return true;
        case T::MouseMove:
            // Unlike presses and releases, a move event is always sent, even to the same place.
            movie.MouseMove(e.x * scale_ * 20, e.y * scale_ * 20);
            break;
        case T::MouseDown:
            moveTo(e);
            if (e.leftButton)
                movie.MouseDown();
            else
                movie.OtherMouseButton(e.middleButton);
            break;
        case T::MouseUp:
            moveTo(e);
            if (e.leftButton)
                movie.MouseUp();
            else
                movie.OtherMouseButton(e.middleButton);
            break;
        case T::MouseWheel:
            movie.MouseWheel(e.wheelLines);
            break;
        case T::KeyDown:
            movie.KeyDown(e.keyCode, e.charCode);
            break;
        case T::KeyUp:
            movie.KeyUp(e.keyCode, e.charCode);
            break;
        case T::TextInput:
            movie.TextInput(e.character);
            break;
        case T::TextKey:
            movie.TextKey(e.keyCode);
            break;
        case T::SetClipboard:
            // Only stored here; the movie sees this text when a later Paste types it.
            clipboard_ = e.text;
            break;
        case T::Paste:
            // Paste types the stored text one code point at a time, so an empty clipboard types
            // nothing.
            for (char32_t c : QString::fromStdString(clipboard_).toUcs4())
                movie.TextInput(c);
            break;
        }
    }
    return true;
}

bool ReplayInputs(core::Movie& movie, const std::string& jsonPath, int iterations,
                  const std::function<void()>& tick, std::string& error) {
    InputReplay replay;
    // A missing input.json is not an error: the test simply runs its ticks with no input.
    const bool hasInput = QFileInfo::exists(QString::fromStdString(jsonPath));
    if (hasInput && !replay.Load(jsonPath, error))
        return false;
    for (int i = 0; i < iterations; ++i) {
        // Each iteration ticks first and then sends events up to the next Wait. Once the events
        // run out, Next returns false and the loop keeps ticking.
        tick();
        if (hasInput)
            replay.Next(movie);
    }
    return true;
}

} // namespace corpus
