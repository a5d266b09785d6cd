// The Video class: the script side of a video object. Streams from NetStream are not
// played yet, so attaching one is reported.

#include "engine/core/Unsupported.h"
#include "engine/core/avm1/Runtime.h"

namespace core::avm1 {

void InstallVideo(Runtime& rt) {
    Object* proto = rt.NewObject();
    Object* video = rt.NewClass([](Runtime&, const Value&, Args) { return Value(); }, proto);
    rt.DefineMethod(proto, "attachVideo", [](Runtime&, const Value&, Args) -> Value {
        ReportUnsupported("Video.attachVideo");
        return Value();
    });
    rt.DefineMethod(proto, "clear", [](Runtime&, const Value&, Args) { return Value(); });
    rt.DefineBuiltin(rt.global, "Video", Value(video));
}

} // namespace core::avm1
