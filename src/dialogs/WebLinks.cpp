#include "dialogs/WebLinks.h"

#include "platform/Shell.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#ifndef ZT_SITE_HOST
#define ZT_SITE_HOST ""
#endif

namespace {
QString productTag;
// Named in playlists written without a site of our own: the project's public pages.
constexpr const char* PublicSite = "http://www.zentrope.org";
} // namespace

QString MakerSiteHost() {
    return QString::fromUtf8(ZT_SITE_HOST);
}

QString LocalSiteFolder() {
    const QString base = QCoreApplication::applicationDirPath();
    for (const QString& candidate :
         {base + QStringLiteral("/site"), base + QStringLiteral("/../share/zentrope/site")}) {
        if (QFileInfo(candidate + QStringLiteral("/index.html")).isFile())
            return QDir::cleanPath(candidate);
    }
    return QString();
}

QString SiteAddressFor(const QString& path, const QString& host, const QString& localFolder) {
    if (!host.isEmpty())
        return host + path;
    // Without the shipped pages the public site is the only place left to go.
    if (localFolder.isEmpty())
        return QString::fromLatin1(PublicSite) + path;
    QString page = path.section(QLatin1Char('?'), 0, 0);
    if (!page.startsWith(QLatin1Char('/')))
        page.prepend(QLatin1Char('/'));
    if (page.endsWith(QLatin1Char('/')))
        page += QStringLiteral("index.html");
    return QUrl::fromLocalFile(localFolder + page).toString(QUrl::FullyEncoded);
}

QString SiteAddress(const QString& path) {
    const QString host = MakerSiteHost();
    return SiteAddressFor(path, host, host.isEmpty() ? LocalSiteFolder() : QString());
}

QString ProductPageAddress() {
    const QString host = MakerSiteHost();
    return (host.isEmpty() ? QString::fromLatin1(PublicSite) : host) +
           QStringLiteral("/freeware/zentrope/");
}

QString ProductTag() {
    return productTag;
}

void SetProductTag(const QString& tag) {
    productTag = tag;
}

QString ComposeWebAddress(const QString& address, bool addTag) {
    // A shipped page is a file: a query would make it a name that does not exist.
    if (address.contains(QLatin1String("mailto:")) ||
        address.startsWith(QLatin1String("file://"), Qt::CaseInsensitive))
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
