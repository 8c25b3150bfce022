/*
 * Stands in for the login-item service in tests: a successful call moves the reported status,
 * while a scripted failure is returned and leaves the status as it was.
 */
#pragma once
// A scripted login-item service: a status to report and optional failures.
#include <optional>

#include "platform/login/LoginItemService.h"

namespace ambio::uitest {

struct FakeLoginService : platform::LoginItemService {
  Status current = Status::notRegistered;
  std::optional<QString> failRegister, failUnregister;
  Status afterRegister = Status::enabled;
  int registers = 0, unregisters = 0;

  Status status() const override { return current; }
  std::optional<QString> registerItem() override {
    // Counted before the failure check, so refused attempts are included.
    ++registers;
    if (failRegister) return failRegister;
    current = afterRegister;
    return std::nullopt;
  }
  std::optional<QString> unregisterItem() override {
    ++unregisters;
    if (failUnregister) return failUnregister;
    current = Status::notRegistered;
    return std::nullopt;
  }
};

}  // namespace ambio::uitest
