#pragma once
// The system's registration of the application as a login item: its status, and registering
// or unregistering it. Failures come back as a short Spanish description of what went wrong.
#include <QString>
#include <optional>

namespace ambio::platform {

class LoginItemService {
 public:
  enum class Status { notRegistered, enabled, requiresApproval, notFound };

  virtual ~LoginItemService() = default;
  virtual Status status() const = 0;
  // Each returns the failure's description, or nothing on success.
  virtual std::optional<QString> registerItem() = 0;
  virtual std::optional<QString> unregisterItem() = 0;
};

}  // namespace ambio::platform
