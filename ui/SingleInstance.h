// One window per session: the first start owns the application id on the
// session bus and serves org.freedesktop.Application there; a later start
// hands its files (or only the wish to see the window) to it and ends.
// Without a session bus every start runs alone.
#pragma once

#include <QDBusVirtualObject>
#include <functional>
#include <string>
#include <vector>

namespace zv::ui {

// A file argument as an absolute local path: file:// URIs decoded, relative
// paths taken from the current folder.
std::string AbsoluteLocalPath(const std::string& argument);

class SingleInstance : public QDBusVirtualObject {
 public:
  using OpenFiles = std::function<void(const std::vector<std::string>& files)>;

  // files: absolute local paths. Owns the bus name, or hands the files to
  // the instance that owns it.
  explicit SingleInstance(const std::vector<std::string>& files);
  ~SingleInstance() override;
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // The running instance took the files (or the activation): end this one.
  bool HandedOver() const { return handedOver_; }

  // From now on Activate and Open reach the program (Activate with no files);
  // calls that came earlier are delivered now.
  void Serve(OpenFiles open);

  QString introspect(const QString& path) const override;
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

 private:
  void Deliver(const std::vector<std::string>& files);

  bool registered_ = false;
  bool handedOver_ = false;
  OpenFiles open_;
  std::vector<std::vector<std::string>> early_;
};

}  // namespace zv::ui
