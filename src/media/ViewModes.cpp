#include "media/ViewModes.h"

int ZoomFactor(int currentTag, int chosenTag) {
    // The level in force is always one of the tags; a broken one must not divide by zero.
    if (currentTag <= 0)
        return 100;
    return chosenTag * 100 / currentTag;
}

QString QualityForTag(int tag) {
    switch (tag) {
    case 0:
        return QStringLiteral("Low");
    case 1:
        return QStringLiteral("Medium");
    default:
        return QStringLiteral("High");
    }
}

int QualityItemForText(const QString& quality) {
    if (quality.compare(QLatin1String("LOW"), Qt::CaseInsensitive) == 0)
        return 0;
    if (quality.compare(QLatin1String("MEDIUM"), Qt::CaseInsensitive) == 0)
        return 1;
    return 2;
}

int ScaleItemForMode(int scaleMode) {
    return scaleMode >= 0 && scaleMode <= 3 ? scaleMode : -1;
}
