#pragma once
// The plugin's entry point: the player loads it and asks it for movie controls.

#include "app/ShockwaveFlash.h"

#include <QObject>

class TZentropeFlashFactory : public QObject, public TFlashControlFactory {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID TFlashControlFactory_iid FILE "zentrope-swf.json")
    Q_INTERFACES(TFlashControlFactory)
public:
    TShockwaveFlash* CreateControl(QWidget* parent) override;
    std::unique_ptr<TMovieExporter> CreateExporter() override;
    QString Description() const override { return QStringLiteral("Zentrope SWF engine"); }
    QString Version() const override { return QStringLiteral(ZT_VERSION_TEXT); }
};
