// libFuzzer entry for the whole engine: the input is loaded as a movie, runs ten frames with
// the pointer moving and clicking over it, and every frame is drawn small.

#include "engine/core/Movie.h"
#include "engine/core/avm1/Runtime.h"
#include "engine/render/StageRenderer.h"
#include "engine/swf/Decode.h"

#include <QGuiApplication>
#include <QImage>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void Quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Fonts need a Gui application; no window is ever shown.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    qInstallMessageHandler(Quiet);
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    swf::Movie file;
    std::string error;
    if (!swf::ReadMovie({data, size}, file, error))
        return 0;
    // No files beside it are read (no address); a runaway script costs a moment, not seconds.
    core::Movie movie(std::move(file), nullptr, std::string(),
                      [](core::Movie& m) { m.Script().maxSecondsPerTick = 0.1; });
    render::StageRenderer renderer;
    render::ViewOptions view;
    view.size = QSize(48, 36);
    view.quality = render::Quality::High;
    QImage picture;
    const swf::Rect stage = movie.StageRect();
    for (int frame = 0; frame < 10; ++frame) {
        if (frame > 0)
            movie.NextFrame();
        if (frame % 3 == 1) {
            // Across the stage, pressing on the way: buttons and mouse listeners run too.
            const double x = stage.xMin + (stage.xMax - stage.xMin) * frame / 10.0;
            const double y = stage.yMin + (stage.yMax - stage.yMin) * frame / 10.0;
            movie.MouseMove(x, y);
            movie.MouseDown();
            movie.MouseUp();
        }
        renderer.Render(picture, movie.Characters(), movie.Root().Objects(), stage,
                        movie.BackgroundColor(), view);
    }
    return 0;
}
