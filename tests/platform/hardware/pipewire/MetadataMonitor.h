#pragma once
// The daemon's "default" metadata as one long-lived `pw-metadata --monitor` sees it.
//
// Why not run `pw-metadata` at each look: while a client is binding the metadata, the server
// sends changes only to that client, so every other client (the layer under test among them)
// misses a change made in that moment. A test polling with a new client every few milliseconds
// made the layer miss the default's changes; one client bound before the test starts does not.
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace ambio::test {

class MetadataMonitor {
 public:
  MetadataMonitor() {
    // Line-buffered: the tool's output goes to a pipe.
    process_.start("stdbuf", {"-oL", "pw-metadata", "-n", "default", "--monitor"});
  }
  ~MetadataMonitor() {
    process_.kill();
    process_.waitForFinished(2000);
  }
  MetadataMonitor(const MetadataMonitor&) = delete;
  MetadataMonitor& operator=(const MetadataMonitor&) = delete;

  // The value's "name", as last reported for `key` of the core (empty when unset).
  std::string name(const std::string& key) {
    readAvailable();
    const auto it = values_.find(key);
    return it == values_.end() ? std::string() : nameIn(it->second);
  }
  // Every name `key` has had since the monitor started, in order (empty for a removal).
  std::vector<std::string> history(const std::string& key) {
    readAvailable();
    std::vector<std::string> names;
    for (const auto& [k, value] : changes_)
      if (k == key) names.push_back(nameIn(value));
    return names;
  }

 private:
  // "update: id:0 key:'K' value:'V' type:'T'" and "remove: id:0 key:'K'".
  void readAvailable() {
    process_.waitForReadyRead(0);
    while (process_.canReadLine()) {
      const std::string line = process_.readLine().toStdString();
      if (line.find("id:0 ") == std::string::npos) continue;
      const std::string key = between(line, "key:'", "'");
      if (key.empty()) continue;
      if (line.rfind("remove:", 0) == 0) {
        values_.erase(key);
        changes_.emplace_back(key, std::string());
      } else if (line.rfind("update:", 0) == 0) {
        values_[key] = between(line, "value:'", "' type:");
        changes_.emplace_back(key, values_[key]);
      }
    }
  }
  // The "name" of a JSON value, however it is spaced (pactl writes `{ "name": "…" }`).
  static std::string nameIn(const std::string& value) {
    const auto doc = QJsonDocument::fromJson(QByteArray::fromStdString(value));
    return doc.isObject() ? doc.object().value("name").toString().toStdString() : std::string();
  }
  static std::string between(const std::string& line, const std::string& open, const std::string& close) {
    const auto at = line.find(open);
    if (at == std::string::npos) return {};
    const auto from = at + open.size();
    const auto to = line.find(close, from);
    return to == std::string::npos ? std::string() : line.substr(from, to - from);
  }

  QProcess process_;
  std::map<std::string, std::string> values_;
  std::vector<std::pair<std::string, std::string>> changes_;  // key, value: every update and removal
};

}  // namespace ambio::test
