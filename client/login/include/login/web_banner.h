// The login dialog's web banner: a web view when the web engine is built
// and can run here, else an empty panel of the same place and size.
#pragma once
#include <QColor>
#include <QString>

class QWidget;

// Offscreen, minimal and unattended runs get the panel (the web engine needs
// a GPU-capable display there and is not part of what those runs check);
// GX_WEB_BANNER=1 asks for the web view anyway, GX_WEB_BANNER=0 never.
// Usable before the application object exists.
bool WebBannerWanted();
// Called before the QApplication is made: when `page` names a page that
// will be shown, opens the web view module and asks Qt for the shared GL
// contexts the engine needs. A run that shows no page starts neither.
// True when web views can be made.
bool PrepareWebControls(const QString& page);
// Creates the banner as a child of `parent` and navigates it to `url`. A
// page that cannot be loaded gives way to ours, on `background` (the skin's
// colour under the banner) with text that reads on it.
QWidget* CreateWebBanner(QWidget* parent, const QString& url, QRgb background = 0xffffff);
// True when the banner is a web view; `url` receives its address.
bool IsWebView(const QWidget* banner, QString* url = nullptr);
