/*
 * Walks the folders of the LV2 search path, checks the manifest of each bundle and loads the
 * bundles into a lilv world. Each check parses into a throwaway sord world, so a refused bundle
 * never reaches the caller's world. The refused folders are returned to the caller.
 */
#include "platform/plugins/Lv2Bundles.h"

#include <sord/sord.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace ambio::platform::lv2 {

namespace {

// lilv's default search path as Debian builds it (lilv 0.24).
constexpr const char* kLilvDefaultPath = "~/.lv2:/usr/lib/x86_64-linux-gnu/lv2:/usr/lib/lv2:/usr/local/lib/lv2";

QString expanded(const QString& folder) {
  // mid(1) drops only the tilde: "~/.lv2" becomes the home path plus "/.lv2".
  return folder.startsWith(QStringLiteral("~/")) ? QDir::homePath() + folder.mid(1) : folder;
}

const std::uint8_t* bytes(const char* text) { return reinterpret_cast<const std::uint8_t*>(text); }

}  // namespace

std::string searchPath() {
  // Unset and empty both fall back to the default path.
  const QByteArray path = qgetenv("LV2_PATH");
  return path.isEmpty() ? kLilvDefaultPath : path.toStdString();
}

bool manifestReadable(const std::string& bundleFolder) {
  const QString manifest = QDir(QString::fromStdString(bundleFolder)).filePath(QStringLiteral("manifest.ttl"));
  // Relative URIs in the manifest resolve against its own file URI.
  const QByteArray base = QUrl::fromLocalFile(manifest).toEncoded();
  SordWorld* world = sord_world_new();
  SordModel* model = sord_new(world, SORD_SPO | SORD_OPS, false);
  SerdEnv* env = serd_env_new(nullptr);
  SerdNode baseNode = serd_node_from_string(SERD_URI, bytes(base.constData()));
  serd_env_set_base_uri(env, &baseNode);
  SerdReader* reader = sord_new_reader(model, env, SERD_TURTLE, nullptr);
  // The result isn't looked at: a folder with no manifest leaves the model empty and counts as
  // readable.
  serd_reader_read_file(reader, bytes(QFile::encodeName(manifest).constData()));
  SordNode* type = sord_new_uri(world, bytes("http://www.w3.org/1999/02/22-rdf-syntax-ns#type"));
  SordNode* plugin = sord_new_uri(world, bytes("http://lv2plug.in/ns/lv2core#Plugin"));
  // lilv takes every subject typed lv2:Plugin as a plug-in and needs its URI.
  bool readable = true;
  // A null subject matches any, so one blank node typed lv2:Plugin is enough to refuse the bundle.
  SordIter* found = sord_search(model, nullptr, type, plugin, nullptr);
  for (; !sord_iter_end(found); sord_iter_next(found))
    if (sord_node_get_type(sord_iter_get_node(found, SORD_SUBJECT)) != SORD_URI) readable = false;
  sord_iter_free(found);
  sord_node_free(world, plugin);
  sord_node_free(world, type);
  serd_reader_free(reader);
  serd_env_free(env);
  sord_free(model);
  sord_world_free(world);
  return readable;
}

std::vector<std::string> loadBundles(LilvWorld* world, const std::string& path) {
  std::vector<std::string> readable, refused;
  for (const QString& folder : QString::fromStdString(path).split(u':', Qt::SkipEmptyParts)) {
    const QDir dir(expanded(folder));
    for (const QString& entry : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
      // The closing slash marks the URI as a folder, which lilv expects of a bundle.
      const std::string bundle = QFile::encodeName(dir.filePath(entry)).toStdString() + "/";
      (manifestReadable(bundle) ? readable : refused).push_back(bundle);
    }
  }
  LilvNode* pathNode = lilv_new_string(world, path.c_str());
  // Set before loading, since lilv_world_load_all takes its folders from this option.
  lilv_world_set_option(world, LILV_OPTION_LV2_PATH, pathNode);
  lilv_node_free(pathNode);
  // lilv_world_load_all can't leave a bundle out, so one refusal is enough to switch to loading
  // the readable ones singly.
  if (refused.empty()) {
    lilv_world_load_all(world);
    return refused;
  }
  for (const std::string& bundle : readable) {
    LilvNode* uri = lilv_new_file_uri(world, nullptr, bundle.c_str());
    lilv_world_load_bundle(world, uri);
    lilv_node_free(uri);
  }
  return refused;
}

}  // namespace ambio::platform::lv2
