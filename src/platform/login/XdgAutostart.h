#pragma once
// The login item as an XDG autostart entry in the user's configuration folder
// ($XDG_CONFIG_HOME/autostart/<name>.desktop). Enabled means the entry exists and is not
// hidden; the desktop never asks for approval, so that status does not occur.
#include <QString>

#include "platform/login/LoginItemService.h"

namespace ambio::platform {

class XdgAutostart : public LoginItemService {
 public:
  // `configDir`: the user's configuration folder (empty: the standard one);
  // `program`: the executable the entry starts; `displayName`: the entry's Name.
  XdgAutostart(QString configDir, QString fileName, QString program, QString displayName);

  // The entry for this process's executable in the standard folder.
  static XdgAutostart forThisApplication();

  QString entryPath() const;
  Status status() const override;
  std::optional<QString> registerItem() override;
  std::optional<QString> unregisterItem() override;

  QString entryText() const;

 private:
  QString configDir_, fileName_, program_, displayName_;
};

}  // namespace ambio::platform
