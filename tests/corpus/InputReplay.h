#pragma once
// Replays the recorded mouse and key events of a corpus test (its input.json) into a movie.
// As in the harness that recorded the expected output, each tick is followed by the events
// up to the next "Wait" entry.

#include "engine/core/Input.h"
#include "engine/core/Movie.h"

#include <functional>
#include <string>
#include <vector>

namespace corpus {

class InputReplay {
public:
    // Reads the events; false with a reason when the file is missing or not an event list.
    // Unknown event types are skipped.
    bool Load(const std::string& jsonPath, std::string& error);
    // Input positions are viewport pixels; this many stage pixels per viewport pixel.
    void SetScale(double stagePixelsPerInputPixel) { scale_ = stagePixelsPerInputPixel; }
    // Sends the events up to the next Wait (consumed) or the end. False when none were left.
    bool Next(core::Movie& movie);
    bool Done() const { return next_ >= events_.size(); }

    struct Event {
        enum class Type {
            Wait,
            MouseMove,
            MouseDown,
            MouseUp,
            MouseWheel,
            KeyDown,
            KeyUp,
            TextInput,
            TextKey,
            Paste,
            SetClipboard
        };
        Type type = Type::Wait;
        double x = 0, y = 0; // input pixels
        bool leftButton = true;
        bool middleButton = false;
        int keyCode = 0, charCode = 0;
        int wheelLines = 0; // positive up
        char32_t character = 0;
        std::string text; // clipboard text
    };
    const std::vector<Event>& Events() const { return events_; }

private:
    std::vector<Event> events_;
    size_t next_ = 0;
    double scale_ = 1;
    std::string clipboard_;
};

// Runs a test's ticks with its recorded input: tick() once per iteration, then the events
// up to the next Wait. Without an input.json at jsonPath it only ticks. False with a reason
// when the file exists but cannot be read.
bool ReplayInputs(core::Movie& movie, const std::string& jsonPath, int iterations,
                  const std::function<void()>& tick, std::string& error);

// Flash's key code and character code for a key of the recorded format: {"Char": "a"},
// "Tab", "Enter", "ArrowLeft", {"Numpad": "1"}... False for keys it does not know.
bool RecordedKey(const std::string& named, char32_t character, bool numpad, int& keyCode,
                 int& charCode);

} // namespace corpus
