// The desktop notification at the end of a run, through the session bus's
// notification service, with an "Open Folder" action. A desktop without the
// service simply shows nothing.
#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <functional>

namespace zv::ui {

class RunNotifier : public QObject {
  Q_OBJECT

 public:
  explicit RunNotifier(QObject* parent = nullptr);
  // Called with the folder of a notification whose "Open Folder" was chosen.
  std::function<void(const QString& folder)> onOpenFolder;
  void Notify(const QString& summary, const QString& folder);

 private slots:
  void ActionInvoked(uint id, const QString& action);
  void Closed(uint id, uint reason);

 private:
  QHash<uint, QString> folders_;  // notification id -> its folder
};

}  // namespace zv::ui
