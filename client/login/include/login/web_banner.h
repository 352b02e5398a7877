// The login dialog's web banner: a web view when Qt WebEngine is built in
// and can run here, else an empty panel of the same place and size.
#pragma once
#include <QString>

class QWidget;

// Offscreen, minimal and unattended runs get the panel (WebEngine needs a
// GPU-capable display there and is not part of what those runs check);
// GX_WEB_BANNER=1 asks for the web view anyway, GX_WEB_BANNER=0 never.
bool WebBannerWanted();
// Creates the banner as a child of `parent` and navigates it to `url`.
QWidget* CreateWebBanner(QWidget* parent, const QString& url);
// True when the banner is a web view; `url` receives its address.
bool IsWebView(const QWidget* banner, QString* url = nullptr);
