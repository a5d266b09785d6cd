// Key, Mouse and Stage: the keyboard state the input layer keeps, listeners, and the
// stage's size.

#include "engine/core/Input.h"
#include "engine/core/Movie.h"
#include "engine/core/Unsupported.h"
#include "engine/core/avm1/Runtime.h"

namespace core::avm1 {

// Defined elsewhere; it turns an object into a listener source using the AsBroadcaster object
// passed in as the third argument.
void InitializeBroadcaster(Runtime& rt, Object* object, Object* broadcaster);
void InstallStageSettings(Runtime& rt, Object* stage); // BuiltinsStage.cpp

void InstallInputObjects(Runtime& rt) {
    // Fetched once and shared by Key, Mouse and Stage; each of them is only turned into a
    // broadcaster when the movie's version is 6 or higher.
    Object* broadcaster = rt.GetMember(Value(rt.global), "AsBroadcaster").Obj();

    // ---- Key ----
    Object* key = rt.NewObject();
    // Kept on the runtime as well as set as a global, so the runtime can reach the Key object
    // directly.
    rt.keyObject = key;
    rt.DefineBuiltin(rt.global, "Key", Value(key));
    // Listeners came with SWF 6.
    if (rt.Version() >= 6)
        InitializeBroadcaster(rt, key, broadcaster);
    struct Code {
        const char* name;
        int code;
    };
    // Each key name becomes a numeric constant that scripts cannot enumerate, delete or overwrite;
    // for example, Key.LEFT reads as 37.
    for (Code c : {Code{"BACKSPACE", 8},
                   {"CAPSLOCK", 20},
                   {"CONTROL", 17},
                   {"DELETEKEY", 46},
                   {"DOWN", 40},
                   {"END", 35},
                   {"ENTER", 13},
                   {"ESCAPE", 27},
                   {"HOME", 36},
                   {"INSERT", 45},
                   {"LEFT", 37},
                   {"PGDN", 34},
                   {"PGUP", 33},
                   {"RIGHT", 39},
                   {"SHIFT", 16},
                   {"SPACE", 32},
                   {"TAB", 9},
                   {"UP", 38}})
        rt.DefineBuiltin(key, c.name, Value(double(c.code)),
                         PropFlag::DontEnum | PropFlag::DontDelete | PropFlag::ReadOnly);
    rt.DefineMethod(key, "isDown", [](Runtime& rt, const Value&, Args args) -> Value {
        // The argument is converted with ToInt and looked up in the input layer's key state, so
        // Key.isDown(Key.SHIFT) asks about code 16.
        return Value(rt.GetMovie().Input().keys.IsDown(rt.ToInt(Arg(args, 0))));
    });
    rt.DefineMethod(key, "isToggled", [](Runtime& rt, const Value&, Args args) -> Value {
        const KeyState& keys = rt.GetMovie().Input().keys;
        // Only codes 20, 144 and 145 map to lock flags; every other code reports false rather than
        // undefined.
        switch (rt.ToInt(Arg(args, 0))) {
        case 20:
            return Value(keys.capsLock);
        case 144:
            return Value(keys.numLock);
        case 145:
            return Value(keys.scrollLock);
        default:
            return Value(false);
        }
    });
    rt.DefineMethod(key, "getCode", [](Runtime& rt, const Value&, Args) -> Value {
        // Both getCode and getAscii return the last key event the input layer recorded, not a key
        // that is currently held down.
        return Value(double(rt.GetMovie().Input().keys.lastKeyCode));
    });
    rt.DefineMethod(key, "getAscii", [](Runtime& rt, const Value&, Args) -> Value {
        return Value(double(rt.GetMovie().Input().keys.lastCharCode));
    });

    // ---- Mouse ----
    Object* mouse = rt.NewObject();
    rt.mouseObject = mouse;
    rt.DefineBuiltin(rt.global, "Mouse", Value(mouse));
    if (rt.Version() >= 6)
        InitializeBroadcaster(rt, mouse, broadcaster);
    // show and hide change nothing and always return 1.
    rt.DefineMethod(mouse, "show",
                    [](Runtime&, const Value&, Args) -> Value { return Value(1.0); });
    rt.DefineMethod(mouse, "hide",
                    [](Runtime&, const Value&, Args) -> Value { return Value(1.0); });

    // ---- Stage ----
    Object* stage = rt.NewObject();
    // The Stage object is also stored on the runtime, as Key and Mouse are.
    rt.stageObject = stage;
    rt.DefineBuiltin(rt.global, "Stage", Value(stage));
    if (rt.Version() >= 6)
        InitializeBroadcaster(rt, stage, broadcaster);
    // The stage rectangle is in twips, 20 to a pixel, so a rect 11000 twips wide gives a width of
    // 550. There is no setter, so assigning to width does nothing.
    rt.DefineAccessor(stage, "width",
                      [](Runtime& rt, const Value&, Args) -> Value {
                          const swf::Rect& r = rt.GetMovie().StageRect();
                          return Value(double((r.xMax - r.xMin) / 20));
                      },
                      {});
    rt.DefineAccessor(stage, "height",
                      [](Runtime& rt, const Value&, Args) -> Value {
                          const swf::Rect& r = rt.GetMovie().StageRect();
                          return Value(double((r.yMax - r.yMin) / 20));
                      },
                      {});
    // The remaining stage properties are installed by BuiltinsStage.cpp before showMenu is added
    // as a plain value below.
    InstallStageSettings(rt, stage);
    stage->Define("showMenu", Value(true), rt.Caseless());
}

} // namespace core::avm1
