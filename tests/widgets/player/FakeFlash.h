/*
 * Stands in for the movie control in player window tests: each setter stores its value in a public
 * field that the matching getter returns and that tests read or preset directly, while play, stop,
 * frame, mute and activation calls do nothing. It always reports one total frame, ready state 4
 * and not muted, and Zoom only appends each percent to FZoomCalls. Nothing here loads or parses a
 * movie, so a test decides what counts as opened through the player's own checks.
 */
#pragma once
// A movie control that only remembers what it was told.

#include "app/ShockwaveFlash.h"

#include <vector>

class TFakeFlash : public TShockwaveFlash {
public:
    using TShockwaveFlash::TShockwaveFlash;
    QString Movie() const override { return FMovie; }
    void SetMovie(const QString& p) override { FMovie = p; }
    bool Loop() const override { return FLoop; }
    void SetLoop(bool v) override { FLoop = v; }
    int FrameNum() const override { return FFrame; }
    // Ignored, so FrameNum returns only what a test puts in FFrame.
    void SetFrameNum(int) override {}
    int TotalFrames() const override { return 1; }
    bool Playing() const override { return FPlaying; }
    void SetPlaying(bool) override {}
    void Play() override {}
    void Stop() override {}
    int ScaleMode() const override { return FScaleMode; }
    void SetScaleMode(int m) override { FScaleMode = m; }
    void Zoom(int percent) override { FZoomCalls.push_back(percent); }
    QString Quality2() const override { return FQuality; }
    void SetQuality2(const QString& q) override { FQuality = q; }
    int BackgroundColor() const override { return FBackground; }
    void SetBackgroundColor(int c) override { FBackground = c; }
    QString BGColor() const override { return FBGColor; }
    void SetBGColor(const QString& c) override {
        FBGColor = c;
        // The flag tells a test that SetBGColor was called at all, even with an empty string.
        FBGColorSet = true;
    }
    int ReadyState() const override { return 4; }
    QImage CurrentPicture() const override { return FPicture; }
    bool Muted() const override { return false; }
    void SetMuted(bool) override {}
    void ActivateInPlace() override {}
    void SetStatisticsShown(bool shown) override { FStatistics = shown; }
    bool StatisticsShown() const override { return FStatistics; }

    QString FMovie;
    int FFrame = 0;
    bool FPlaying = false;
    std::vector<int> FZoomCalls;
    QImage FPicture;
    bool FLoop = true;
    int FScaleMode = 0;
    QString FQuality = QStringLiteral("High");
    // This starting value is what the options tests expect back whenever the colour is left
    // unchanged.
    int FBackground = 0x123456;
    QString FBGColor;
    bool FBGColorSet = false;
    bool FStatistics = false;
};
