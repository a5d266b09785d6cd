#include "FlashPlugin.h"

#include "FlashControl.h"

TShockwaveFlash* TZentropeFlashFactory::CreateControl(QWidget* parent) {
    return new TZentropeFlash(parent); // owned by parent, or by the caller without one
}
