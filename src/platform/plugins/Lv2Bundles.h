#pragma once
// Loading the installed plug-in bundles into a lilv world, without letting one broken bundle
// take the process down. lilv itself crashes on some malformed manifests (one that types a
// blank node as lv2:Plugin makes lilv_world_load_all compare a null URI); every manifest on the
// search path is read here first, and a bundle whose manifest would crash lilv is left out.
// When none is, lilv loads the path itself, exactly as before.
#include <lilv/lilv.h>

#include <string>
#include <vector>

namespace ambio::platform::lv2 {

// The folders searched for bundles: LV2_PATH, else lilv's own default on this system.
std::string searchPath();

// Whether lilv can read this manifest.ttl (bundle folder given) without crashing.
bool manifestReadable(const std::string& bundleFolder);

// Loads every bundle of the ':'-separated search path (a leading "~/" is the home folder) into
// the world, except those whose manifest lilv cannot read safely; returns the folders of those.
// Call once per world, with its lock held.
std::vector<std::string> loadBundles(LilvWorld* world, const std::string& path);

}  // namespace ambio::platform::lv2
