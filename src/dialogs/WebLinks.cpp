#include "dialogs/WebLinks.h"

#include "platform/Shell.h"

namespace {
QString productTag;
}

QString ProductTag() {
    return productTag;
}

void SetProductTag(const QString& tag) {
    productTag = tag;
}

QString ComposeWebAddress(const QString& address, bool addTag) {
    if (address.contains(QLatin1String("mailto:")))
        return address;
    QString result = address;
    // Any scheme counts, so an "https://" address is not given a second one.
    if (!result.contains(QLatin1String("://")))
        result.prepend(QLatin1String("http://"));
    if (addTag && !productTag.isEmpty())
        result += QLatin1Char('?') + productTag;
    return result;
}

void OpenWebAddress(const QString& address, bool addTag) {
    OpenWithShell(ComposeWebAddress(address, addTag));
}
