#include "FlashPlugin.h"

#include "FlashControl.h"

TShockwaveFlash* TZentropeFlashFactory::CreateControl(QWidget* parent) {
    return new TZentropeFlash(parent); // owned by parent, or by the caller without one
}

std::unique_ptr<TMovieExporter> NewMovieExporter(); // FlashExport.cpp

std::unique_ptr<TMovieExporter> TZentropeFlashFactory::CreateExporter() {
    return NewMovieExporter();
}
