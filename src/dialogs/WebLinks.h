#pragma once
// Web links of the player: every page of the maker's site and the plugin download page is
// opened through OpenWebAddress, which completes the address and may add the product tag.
// The maker's site is a build setting; without one the links lead to the user guide that
// ships with the program, so that every link works without a network.

#include <QString>

// The maker's site as the build names it ("" when the pages ship with the program).
QString MakerSiteHost();
// The address of a page of the maker's site by its path ("/freeware/zentrope/", with an
// optional query): the site's address, or a "file://" address of the shipped page (its query
// dropped, the folder's index.html for a path ending in "/").
QString SiteAddress(const QString& path);
// SiteAddress with the site's host and the folder of the shipped pages given.
QString SiteAddressFor(const QString& path, const QString& host, const QString& localFolder);
// The folder of the shipped pages: "site" beside the executable, else the installed
// "../share/zentrope/site"; "" when neither exists.
QString LocalSiteFolder();
// The product page as playlists name it: always a web address.
QString ProductPageAddress();

// The tag web links carry to tell the site which program sent the visitor; empty at start.
QString ProductTag();
void SetProductTag(const QString& tag);

// The address as it is handed to the browser: mail addresses and shipped pages unchanged; a
// missing scheme gets "http://"; with addTag and a tag set, "?" and the tag are appended.
QString ComposeWebAddress(const QString& address, bool addTag);

// Opens the composed address in the user's browser or mail program; failures are ignored.
void OpenWebAddress(const QString& address, bool addTag);
