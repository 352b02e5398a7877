// A desktop's status-notifier watcher, as small as the protocol allows: it
// owns org.kde.StatusNotifierWatcher on the session bus, says a host is
// there, and appends each item that registers to the file given as its
// argument. Once it serves, it creates "FILE.ready".
#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QStringList>
#include <cstdio>

namespace {

class Watcher : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
  Q_PROPERTY(bool IsStatusNotifierHostRegistered READ HostRegistered)
  Q_PROPERTY(int ProtocolVersion READ ProtocolVersion)
  Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ Items)

 public:
  explicit Watcher(QString record) : record_(std::move(record)) {}
  bool HostRegistered() const { return true; }
  int ProtocolVersion() const { return 0; }
  QStringList Items() const { return items_; }

 public slots:
  void RegisterStatusNotifierItem(const QString& service, const QDBusMessage& message) {
    // An item names either its bus name or its object path; the sender is its bus name.
    const QString item = service.startsWith('/') ? message.service() + service : service;
    items_ << item;
    QFile file(record_);
    if (file.open(QIODevice::Append)) file.write((item + "\n").toUtf8());
  }
  void RegisterStatusNotifierHost(const QString&) {}

 private:
  QString record_;
  QStringList items_;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: status_notifier_watcher RECORD\n");
    return 2;
  }
  Watcher watcher(QString::fromLocal8Bit(argv[1]));
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.registerObject("/StatusNotifierWatcher", &watcher,
                          QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties) ||
      !bus.registerService("org.kde.StatusNotifierWatcher")) {
    std::fprintf(stderr, "status_notifier_watcher: cannot serve on the session bus\n");
    return 1;
  }
  QFile ready(QString::fromLocal8Bit(argv[1]) + ".ready");
  if (!ready.open(QIODevice::WriteOnly)) return 1;
  ready.close();
  return app.exec();
}

#include "status_notifier_watcher.moc"
