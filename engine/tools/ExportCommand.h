#pragma once
// zentrope-render --export: a movie to a video file or to numbered PNG pictures, with one
// progress line on the terminal.

#include <QSize>

#include <string>

namespace tool {

struct ExportRequest {
    std::string movie, output;
    QSize size;
    int quality = 2; // 0 low, 1 medium, 2 high
    int frames = 0;
    double seconds = 0;
    int crf = -1;
    bool quiet = false;
};

// The process's exit code: 0 written, 1 failed (the message on stderr).
int RunExport(const ExportRequest& request);

} // namespace tool
