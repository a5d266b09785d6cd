// The Stage settings a movie sets and reads back: align, scaleMode and displayState, each
// kept in Flash Player's own spelling whatever the movie wrote.

#include "engine/core/avm1/Runtime.h"

#include <string>
#include <vector>

namespace core::avm1 {

namespace {

// "tl", "LThhh", "B   r": the letters L, T, R and B in any case and order, read back in
// that order; anything else is ignored.
std::string NormalizeAlign(const std::string& text) {
    bool has[4] = {};
    static constexpr char kOrder[] = "LTRB";
    for (char c : text)
        for (int i = 0; i < 4; ++i)
            if (c == kOrder[i] || c == kOrder[i] + ('a' - 'A'))
                has[i] = true;
    std::string out;
    for (int i = 0; i < 4; ++i)
        if (has[i])
            out += kOrder[i];
    return out;
}

// A setting that takes one of a few names, any letter case; other values change nothing.
void DefineChoice(Runtime& rt, Object* stage, Object* state, const char* name,
                  std::vector<std::string> choices) {
    state->Define(name, Value(choices.front()), false);
    std::string key = name;
    rt.DefineAccessor(
        stage, name,
        [state, key](Runtime&, const Value&, Args) -> Value {
            const Property* p = state->Find(key, false);
            return p ? p->value : Value();
        },
        [state, key, choices](Runtime& rt, const Value&, Args args) -> Value {
            std::string wanted = ToLower(rt.ToString(Arg(args, 0)));
            for (const std::string& choice : choices)
                if (ToLower(choice) == wanted)
                    state->Define(key, Value(choice), false);
            return Value();
        });
}

} // namespace

void InstallStageSettings(Runtime& rt, Object* stage) {
    Object* state = rt.NewObject(nullptr);
    rt.nativeRoots["Stage settings"] = state;
    state->Define("align", Value(""), false);
    rt.DefineAccessor(
        stage, "align",
        [state](Runtime&, const Value&, Args) -> Value {
            return state->Find("align", false)->value;
        },
        [state](Runtime& rt, const Value&, Args args) -> Value {
            state->Define("align", Value(NormalizeAlign(rt.ToString(Arg(args, 0)))), false);
            return Value();
        });
    DefineChoice(rt, stage, state, "scaleMode", {"showAll", "noBorder", "exactFit", "noScale"});
    // Kept for the movie to read back; a script never takes the window to full screen.
    DefineChoice(rt, stage, state, "displayState", {"normal", "fullScreen"});
}

} // namespace core::avm1
