#pragma once
// Web links of the player: every page of the maker's site and the plugin download page is
// opened through OpenWebAddress, which completes the address and may add the product tag.

#include <QString>

// The maker's site and the page where the SWF engine plugin can be had.
inline constexpr const char* MakerSite = "http://www.zentrope.org";
inline constexpr const char* PluginVendorSite = "http://www.zentrope.org";

// The tag web links carry to tell the site which program sent the visitor; empty at start.
QString ProductTag();
void SetProductTag(const QString& tag);

// The address as it is handed to the browser: mail addresses unchanged; a missing scheme gets
// "http://"; with addTag and a tag set, "?" and the tag are appended.
QString ComposeWebAddress(const QString& address, bool addTag);

// Opens the composed address in the user's browser or mail program; failures are ignored.
void OpenWebAddress(const QString& address, bool addTag);
